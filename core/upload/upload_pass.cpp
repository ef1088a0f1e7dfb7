#include "upload/upload_pass.h"

#include "common/text.h"
#include "upload/day_upload.h"

namespace upload {

common::Result<void> uploadPending(const UploadPassContext& pass) {
    if (pass.list.rowCount() == 0)
        return {};
    SendAllowance everyRow;
    return uploadDay(
        pass, pass.day,
        [&pass](const logs::LineListFile&) {
            QList<DayFile> files;
            for (int row = 0; row < pass.list.rowCount(); ++row)
                files.append({common::trimText(pass.list.row(row).fileName), pass.list.row(row).nameOnDisk(),
                              row, pass.list.row(row).listed});
            return files;
        },
        everyRow);
}

} // namespace upload
