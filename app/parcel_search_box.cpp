/*
 * Puts a label and a clearable line edit above the grid and ties them to the upload list filter,
 * the grid view and the engine. Each text change refilters the grid at once, and Enter with no row
 * left posts SearchOtherDays with the typed text. The engine's parcelFound report then selects the
 * found row and scrolls to it.
 */
#include "parcel_search_box.h"

#include "object_names.h"
#include "ui_texts.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>

ParcelSearchBox::ParcelSearchBox(engine::EngineThread& engine, UploadListFilter& filter, QTableView& view,
                                 QWidget* parent)
    : QWidget(parent), m_engine(engine), m_filter(filter), m_view(view) {
    setObjectName(object_names::parcelSearch);
    m_searchBox = new QLineEdit(this);
    m_searchBox->setObjectName(object_names::searchBox);
    m_searchBox->setAccessibleName(ui_texts::searchLabel);
    m_searchBox->setClearButtonEnabled(true);
    m_searchLabel = new QLabel(ui_texts::searchLabel, this);
    m_searchLabel->setObjectName(object_names::searchLabel);
    m_searchLabel->setBuddy(m_searchBox);

    // Esc reaches eventFilter below before the line edit sees it.
    m_searchBox->installEventFilter(this);
    connect(m_searchBox, &QLineEdit::textChanged, &m_filter, &UploadListFilter::setSearchText);
    connect(m_searchBox, &QLineEdit::returnPressed, this, [this] {
        // Enter does nothing while any row still matches; the command leaves its day and name
        // fields empty and carries only the search text.
        if (m_filter.rowCount() == 0)
            m_engine.post({engine::Command::Kind::SearchOtherDays, {}, {}, m_searchBox->text()});
    });
    connect(&m_engine.reports(), &engine::Engine::parcelFound, this, &ParcelSearchBox::selectFoundRow);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_searchLabel);
    layout->addWidget(m_searchBox, 1);
}

bool ParcelSearchBox::eventFilter(QObject* watched, QEvent* event) {
    // Esc clears the box; the line edit itself leaves the key unused.
    if (watched == m_searchBox && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        m_searchBox->clear();
        // Returning true consumes the key, so it goes no further than the box.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ParcelSearchBox::selectFoundRow(int row) {
    // row indexes the full list; shownIndex maps it to the filter's row in the file name column
    // before the view uses it.
    const QModelIndex shown = m_filter.shownIndex(row, UploadListModel::FileNameColumn);
    m_view.setCurrentIndex(shown);
    m_view.scrollTo(shown);
}
