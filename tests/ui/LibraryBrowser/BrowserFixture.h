#pragma once

#include <QAbstractScrollArea>
#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <gtest/gtest.h>
#include <memory>

#include "GeneratedCatalog.h"
#include "ModelFixture.h"
#include "ViewTestSupport.h"
#include "ui/Kit/Appearance.h"
#include "ui/Library/Browser/BrowseTableView.h"
#include "ui/Library/Browser/ShelfView.h"
#include "ui/Library/Browser/SoftwareLibraryBrowser.h"

// A browser over a library model whose scripted companion serves a catalog and answers thumbnail
// requests with made-up covers.
struct BrowserFixture : ::testing::Test {
    model_fixture::ModelFixture f;
    std::unique_ptr<SoftwareLibraryBrowser> browser;
    int thumbnailRequests = 0;

    ~BrowserFixture() override {
        browser.reset();
        QApplication::setPalette(lightPalette());
    }

    void serve(std::string catalogText) {
        f.companion->answer = [this, catalogText](const CompanionLibraryRequest& request) {
            using Operation = CompanionLibraryRequest::Operation;
            if (request.operation == Operation::snapshot) {
                CompanionLibraryResponse response = model_fixture::statusAnswer(model_fixture::revision(1));
                CompanionLibrarySnapshot snapshot;
                snapshot.catalog = CompanionJSON::Value::parse(catalogText);
                response.snapshot = std::move(snapshot);
                return response;
            }
            if (request.operation == Operation::thumbnail) {
                ++thumbnailRequests;
                CompanionLibraryResponse response = model_fixture::statusAnswer(model_fixture::revision(1));
                response.assetData = generatedCatalog::coverPNG(request.assetID.value_or(""));
                return response;
            }
            return model_fixture::statusAnswer(model_fixture::revision(1));
        };
    }

    // Loads the catalog and shows every title.
    void load(std::string catalogText) {
        serve(std::move(catalogText));
        runToEnd(f.model->load());
        f.model->browse(library::LibraryBrowseQuery::Scope::all, "");
        ASSERT_TRUE(f.finishFilterPass());
    }

    void make(QSize size = {640, 720}) {
        browser = std::make_unique<SoftwareLibraryBrowser>(viewTest::context(), *f.model, f.scheduler);
        // The browser follows the model and the choices as the root view has it do, a turn later.
        SoftwareLibraryBrowser* shown = browser.get();
        QObject::connect(f.model, &library::SoftwareLibraryModel::changed, shown,
                         &SoftwareLibraryBrowser::render, Qt::QueuedConnection);
        QObject::connect(&f.model->state(), &library::SoftwareLibraryState::changed, shown,
                         &SoftwareLibraryBrowser::render, Qt::QueuedConnection);
        viewTest::present(browser.get(), size);
        settle();
    }

    void settle() {
        for (int turn = 0; turn < 3; ++turn) {
            f.settle();
            viewTest::settle();
        }
    }

    // Lets the position tracker's retries run (they wait on the stepped clock). The stepped clock moves
    // only once the list has laid itself out (a busy machine may take a while, in real time), so the
    // tracker's retries are not spent before there is anything to restore.
    void settleTracker() {
        const auto laidOut = [this] {
            if (!browser) {
                return false;
            }
            // The list of the model's layout: a switch reaches the browser a turn later.
            QAbstractScrollArea* list = f.model->layout() == QStringLiteral("Table")
                                            ? static_cast<QAbstractScrollArea*>(browser->table())
                                            : static_cast<QAbstractScrollArea*>(browser->shelf());
            return list && list->verticalScrollBar()->maximum() > 0;
        };
        QElapsedTimer waited;
        waited.start();
        while (!laidOut() && waited.elapsed() < 5000) {
            viewTest::settle(); // Qt's events only: the tracker's passes wait for a laid-out list
        }
        for (int step = 0; step < 4; ++step) {
            settle();
            f.scheduler.advance(std::chrono::milliseconds(50));
        }
        settle();
    }

    // Runs until the visible tiles have their pictures.
    void settleArtwork();

    void query(const std::function<void(library::LibraryBrowseQuery&)>& change) {
        library::LibraryBrowseQuery q = f.model->query();
        change(q);
        f.model->setQuery(q);
        ASSERT_TRUE(f.finishFilterPass());
        settle();
    }
};
