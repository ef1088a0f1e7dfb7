#include "parcel_search_box.h"

#include "ui_texts.h"

#include "common/text.h"
#include "recordings/parcel_search.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>

ParcelSearchBox::ParcelSearchBox(cycle::Workstation& workstation, recordings::UploadListFilter& filter,
                                 QTableView& view, QWidget* parent)
    : QWidget(parent), m_workstation(workstation), m_filter(filter), m_view(view) {
    setObjectName(QStringLiteral("parcelSearch"));
    cxEdt_Search = new QLineEdit(this);
    cxEdt_Search->setObjectName(QStringLiteral("cxEdt_Search"));
    cxEdt_Search->setAccessibleName(ui_texts::searchLabel);
    cxEdt_Search->setClearButtonEnabled(true);
    cxLabel_Search = new QLabel(ui_texts::searchLabel, this);
    cxLabel_Search->setObjectName(QStringLiteral("cxLabel_Search"));
    cxLabel_Search->setBuddy(cxEdt_Search);

    cxEdt_Search->installEventFilter(this);
    connect(cxEdt_Search, &QLineEdit::textChanged, &m_filter, &recordings::UploadListFilter::setSearchText);
    connect(cxEdt_Search, &QLineEdit::returnPressed, this, [this] {
        if (m_filter.rowCount() == 0)
            searchOtherDays();
    });

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(cxLabel_Search);
    layout->addWidget(cxEdt_Search, 1);
}

bool ParcelSearchBox::eventFilter(QObject* watched, QEvent* event) {
    // Esc clears the box; the line edit itself leaves the key unused.
    if (watched == cxEdt_Search && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        cxEdt_Search->clear();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ParcelSearchBox::searchOtherDays() {
    const QString text = common::trimText(cxEdt_Search->text());
    if (text.isEmpty())
        return;
    // Work holds the list to today; listing another day would move the passes there.
    if (m_workstation.state().m_Stop || m_workstation.passRunning()) {
        m_workstation.history().report(ui_texts::searchOtherDaysWhileWorking);
        return;
    }
    const auto found = recordings::FindInOtherDays(m_workstation.state(), m_workstation.workingDay(), text,
                                                   m_workstation.operationLog(), m_workstation.timings());
    if (!found) {
        m_workstation.history().report(ui_texts::searchNotFound + text);
        return;
    }
    m_workstation.setWorkingDay(found->day);
    m_workstation.loadRecordings();
    const auto& rows = m_workstation.uploadList().rows();
    for (int row = 0; row < rows.size(); ++row) {
        if (rows.at(row).fileName != found->fileName)
            continue;
        const QModelIndex shown = m_filter.shownIndex(row, recordings::UploadListModel::tv_FileName);
        m_view.setCurrentIndex(shown);
        m_view.scrollTo(shown);
        return;
    }
}
