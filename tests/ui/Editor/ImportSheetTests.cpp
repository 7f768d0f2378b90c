// The import sheet's Disk BASIC pickers: they start at the type and encoding guessed from the first
// file's name, and what is chosen in them is what the imported entry gets.
#include "EditorModelSupport.h"
#include "ViewTestSupport.h"

#include "ui/Editor/DiskEditorImportSheet.h"
#include "ui/Editor/EditorIdentifiers.h"
#include "ui/Kit/Appearance.h"

#include "VolumeBuilders.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace editortest;

// Checks the import sheet directly on a model, with no coordinator or editor window. A test
// proposes files to the model or builds a request by hand, gives it to a sheet under a plain
// widget, and reads the pickers, the title or the resulting entry. Confirming starts work in the
// model, so the model must settle before its contents are read.
TEST(DiskEditorImportSheet, TheDiskBasicPickersStartAtTheGuessAndDecideTheEntry) {
    // The picker rows are given by index. Types: 0 BASIC program, 1 BASIC data, 2 Machine
    // language; encodings: 0 ASCII, 1 Binary. LOADER.BIN, for example, is guessed as Machine
    // language, but choosing 1 and 0 must give an entry of BASIC data in ASCII.
    const struct {
        const char* file;
        QString guessedType;
        QString guessedEncoding;
        int chosenType; // -1: left as guessed
        int chosenEncoding;
        QString typeText;
        QString encodingText;
    } cases[] = {
        {"HELLO.BAS", "BASIC program", "ASCII", -1, -1, "BASIC program", "ASCII"},
        {"HELLO.BAS", "BASIC program", "ASCII", 0, 1, "BASIC program", "Binary"},
        {"LOADER.BIN", "Machine language", "Binary / Tokenized", 1, 0, "BASIC data", "ASCII"},
        {"NOTES.TXT", "Text", "ASCII", 2, 1, "Machine language", "Binary"},
    };
    TemporaryFolder files;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.chosenType));
        volumes::DecbBuilder decb;
        // A new, empty disk for each case, so the imported file is the only entry and first() is
        // certain to be it.
        auto model = modelOn(asData(decb.bytes()));
        // The content is the same in each case; only the file name differs, so the guess has to
        // come from the name.
        model->proposeImport({fileURL(files.write(c.file, std::string("10 PRINT\r")))});
        ASSERT_TRUE(model->importing());
        QWidget window;
        // The sheet belongs to window, which is declared after the model and so is destroyed
        // first, while the model the sheet uses still exists.
        auto* sheet = new DiskEditorImportSheet(model.get(), *model->importing(), &window);
        auto* type = viewTest::find<QComboBox>(sheet, editorId::importType);
        auto* encoding = viewTest::find<QComboBox>(sheet, editorId::importEncoding);
        ASSERT_TRUE(type && encoding);
        EXPECT_EQ(type->currentText(), c.guessedType);
        EXPECT_EQ(encoding->currentText(), c.guessedEncoding);
        // The chosen encoding counts only together with a chosen type; at -1 both pickers keep
        // their guess.
        if (c.chosenType >= 0) {
            type->setCurrentIndex(c.chosenType);
            encoding->setCurrentIndex(c.chosenEncoding);
        }
        viewTest::find<QPushButton>(sheet, editorId::importConfirm)->click();
        settle(*model);
        EXPECT_EQ(model->error(), std::nullopt);
        ASSERT_EQ(model->contents().entries.size(), 1);
        EXPECT_EQ(model->contents().entries.first().type, c.typeText);
        EXPECT_EQ(model->contents().entries.first().encoding, c.encodingText);
    }
}

// On an OS-9 disk the sheet has no pickers: OS-9 files have no Disk BASIC type.
TEST(DiskEditorImportSheet, AnOs9DiskShowsNoPickers) {
    auto model = modelOn(asData(smallOs9()));
    QWidget window;
    // The list of files is empty: pickers and title depend on the disk and the open folder, not on
    // a file.
    DiskEditorImportSheet sheet(model.get(), DiskEditorImportRequest{QUuid::createUuid(), {}, 2, false},
                                &window);
    EXPECT_EQ(sheet.findChild<QComboBox*>(editorId::importType), nullptr);
    EXPECT_EQ(sheet.findChild<QComboBox*>(editorId::importEncoding), nullptr);
    // The title names the folder the files go into: the root, then an open folder.
    EXPECT_EQ(viewTest::find<QLabel>(&sheet, editorId::importTitle)->text(), "Import into /");
    // The second sheet is built after the navigation has settled, so its title is made from the
    // new folder.
    model->navigate(QStringLiteral("CMDS"), true);
    settle(*model);
    DiskEditorImportSheet inFolder(model.get(), DiskEditorImportRequest{QUuid::createUuid(), {}, 2, false},
                                   &window);
    EXPECT_EQ(viewTest::find<QLabel>(&inFolder, editorId::importTitle)->text(), "Import into /CMDS");
}

// The sheet opens with the focus on Import, so Return imports also where the desktop's style lets Return
// press the focused button; Esc cancels. On a Disk BASIC disk (with its pickers) and on an OS-9 disk.
TEST(DiskEditorImportSheet, ReturnImportsAndEscCancels) {
    TemporaryFolder files;
    const QUrl file = fileURL(files.write("HELLO.BAS", std::string("10 PRINT\r")));
    for (const bool os9 : {false, true}) {
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
            SCOPED_TRACE(std::string(os9 ? "OS-9 " : "Disk BASIC ") +
                         (key == Qt::Key_Return ? "Return" : "Esc"));
            volumes::DecbBuilder decb;
            auto model = modelOn(os9 ? asData(smallOs9()) : asData(decb.bytes()));
            // The OS-9 disk already has entries, so the result is compared with this count and not
            // with a fixed number.
            const qsizetype before = model->contents().entries.size();
            model->proposeImport({file});
            ASSERT_TRUE(model->importing());
            QWidget window;
            // The parent has to be shown first, or the sheet could not receive the keyboard focus.
            viewTest::present(&window, QSize(600, 400));
            auto* sheet = new DiskEditorImportSheet(model.get(), *model->importing(), &window);
            sheet->open();
            viewTest::settle();
            QWidget* focused = QApplication::focusWidget();
            ASSERT_TRUE(focused && sheet->isAncestorOf(focused));
            EXPECT_EQ(focused, viewTest::find<QPushButton>(sheet, editorId::importConfirm))
                << "the sheet opens on its default action, not on " << focused->objectName().toStdString();
            // Pictures and the dark check are taken in the Return round only, once for each kind
            // of disk.
            if (key == Qt::Key_Return) {
                const QString name =
                    os9 ? QStringLiteral("editor-import-sheet-os9") : QStringLiteral("editor-import-sheet");
                viewTest::screenshot(sheet, name);
                const QPalette light = QApplication::palette();
                QApplication::setPalette(darkPalette());
                viewTest::settle();
                viewTest::expectReadable(sheet, "after switching to dark");
                viewTest::screenshot(sheet, name + QStringLiteral("-dark"));
                QApplication::setPalette(light);
                viewTest::settle();
            }
            // Sent to the focused widget, where a real key press would arrive.
            QTest::keyClick(focused, key);
            settle(*model);
            EXPECT_FALSE(sheet->isVisible());
            EXPECT_FALSE(model->importing());
            EXPECT_EQ(model->error(), std::nullopt);
            // Return adds exactly one entry; Esc leaves the count as it was.
            EXPECT_EQ(model->contents().entries.size(), before + (key == Qt::Key_Return ? 1 : 0));
        }
    }
}
