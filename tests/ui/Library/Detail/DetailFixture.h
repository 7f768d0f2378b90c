#pragma once

// A release detail pane over a loaded library model whose scripted companion answers each operation
// from a list, in a view context whose prompts the test answers.

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "Companion/CompanionJSON.h"
#include "DetailReleases.h"
#include "FakePrompts.h"
#include "InstallingFixture.h"
#include "ViewTestSupport.h"
#include "ui/Kit/Appearance.h"
#include "ui/Library/Detail/DetailIdentifiers.h"
#include "ui/Library/Detail/ReleaseDetailPane.h"
#include "ui/Library/Detail/StartingMediaPresentation.h"

namespace detail_fixture {

using namespace model_fixture;

// A snapshot answer of revision 1 over a catalog text.
inline CompanionLibraryResponse snapshotOf(const std::string& catalogText) {
    CompanionLibraryResponse answer = snapshotAnswer(revision(1));
    answer.snapshot->catalog = CompanionJSON::Value::parse(catalogText);
    return answer;
}

struct DetailFixture : Installing {
    FakeViewContext context;
    QWidget window;
    ReleaseDetailPane* pane;

    explicit DetailFixture(bool withDiskSets = false,
                           CompanionLibraryResponse catalog = snapshotOf(fixture::catalogText()))
        : Installing(withDiskSets, std::move(catalog)) {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        pane = new ReleaseDetailPane(context, *model, &window);
        layout->addWidget(pane);
        // The pane follows the model and the choices as the root view has it do, without its frame
        // pacing.
        QObject::connect(model, &library::SoftwareLibraryModel::changed, pane, &ReleaseDetailPane::refresh);
        QObject::connect(&model->installations(), &library::LibraryInstallations::changed, pane,
                         &ReleaseDetailPane::refresh);
        QObject::connect(&model->state(), &library::SoftwareLibraryState::changed, pane,
                         &ReleaseDetailPane::refresh);
        model->browse(library::LibraryBrowseQuery::Scope::all, "");
        finishFilterPass();
        viewTest::present(&window, QSize(380, 900));
    }

    // Selects a title and lets the pane follow.
    void select(const std::string& titleID) {
        model->setSelection(titleID);
        viewTest::settle();
    }

    template <typename T = QWidget> T* find(const QString& name) const {
        return viewTest::find<T>(pane, name);
    }
    QPushButton* button(const QString& name) const { return find<QPushButton>(name); }
    bool shown(const QString& name) const {
        QWidget* widget = pane->findChild<QWidget*>(name);
        return widget && widget->isVisibleTo(pane);
    }
    SoftwareLibraryMediaChoiceView* sheet() const { return pane->startingMedia()->sheet(); }

    // The whole column, as tall as it is, for a screenshot.
    void screenshot(const QString& name) {
        viewTest::settle();
        QScrollArea* scroll = pane->findChild<QScrollArea*>(detailId::scroll);
        QWidget* column = scroll ? scroll->widget() : pane;
        column->adjustSize();
        viewTest::screenshot(column, name);
        viewTest::expectDrawn(column);
    }
};

// Runs body in the light and then the dark palette, naming screenshots after each.
template <typename Body> void inBothAppearances(Body body) {
    body(QStringLiteral("light"));
    QApplication::setPalette(darkPalette());
    body(QStringLiteral("dark"));
    QApplication::setPalette(lightPalette());
}

} // namespace detail_fixture
