#pragma once

#include "upload_list_filter.h"

#include "engine/engine_thread.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QTableView;

// The search box above the grid: the list shows only the rows answering what is typed, Esc
// clears it, and Enter with no row left looks for the text in the other days and lists the
// newest day that has it, with its row selected once the engine has listed it.
class ParcelSearchBox : public QWidget {
    Q_OBJECT
public:
    ParcelSearchBox(engine::EngineThread& engine, UploadListFilter& filter, QTableView& view,
                    QWidget* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void selectFoundRow(int row);

    engine::EngineThread& m_engine;
    UploadListFilter& m_filter;
    QTableView& m_view;
    QLabel* m_searchLabel = nullptr;
    QLineEdit* m_searchBox = nullptr;
};
