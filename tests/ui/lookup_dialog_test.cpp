// The lookup list window over a small partner table: its captions, its
// re-sorting by heading, choosing with Enter or a double-click, Escape.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <memory>
#include <string>

#include "db/connections.h"
#include "engine/window/transfer_app.h"
#include "i18n/captions.h"
#include "qt_app.h"
#include "support/support.h"
#include "ui/lookup_dialog.h"
#include "ui/main_window.h"

namespace prb {
namespace {

namespace fs = std::filesystem;
using ui::LookupDialog;

// Each test gets a fresh folder whose Data/Korisnik.mdb holds three partners, the Croatian caption
// set loaded, and cn opened on that file through FunOtvoriBazu with the settings' transfer
// password.
class LookupDialogTest : public ::testing::Test {
protected:
    test::TempDir dir;
    RecordingHost host;
    ProgramSettings settings = loadProgramSettings(PRB_BIN_DIR);
    std::unique_ptr<db::Connection> cn;
    fs::path file() const { return dir / "Data" / "Korisnik.mdb"; }

    void SetUp() override {
        test::qtApp();
        fs::create_directories(file().parent_path());
        // Written straight through SQLite, outside the provider, in the order 7, 3, 12, so a list
        // showing 3, 7, 12 proves the dialog sorts by key.
        test::execSql(file(), {
            "CREATE TABLE tblPartner (IDPartner INTEGER, Naziv TEXT)",
            "INSERT INTO tblPartner VALUES (7, 'Drvo d.o.o.')",
            "INSERT INTO tblPartner VALUES (3, 'Staklo')",
            "INSERT INTO tblPartner VALUES (12, 'Okov')",
        });
        // The window's caption set, as the main window's load selects it.
        CaptionStore& store = captionStore();
        store.app = 1;
        SubUcitajPrijevode(store);
        store.language = kLanguageCroatian;
        // ASSERT in SetUp ends the test before any dialog is built on an unopened cn.
        ASSERT_TRUE(FunOtvoriBazu(cn, file().string(), settings.transferPassword, host, settings));
    }

    // Reads the code column top to bottom as shown; it expects an item in column 0 of every row.
    static std::vector<std::string> column0(const LookupDialog& dialog) {
        std::vector<std::string> out;
        for (int r = 0; r < dialog.table()->rowCount(); ++r)
            out.push_back(dialog.table()->item(r, 0)->text().toStdString());
        return out;
    }
};

TEST_F(LookupDialogTest, ListsThePartnersWithTheirCaptions) {
    LookupDialog dialog(*cn, partnerLookup(), host);
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Partneri");
    EXPECT_EQ(dialog.table()->horizontalHeaderItem(0)->text().toStdString(), "Sifra");
    EXPECT_EQ(dialog.table()->horizontalHeaderItem(1)->text().toStdString(), "Naziv");
    // The keys sort as numbers, 3 before 12, not as text, where "12" would come first.
    EXPECT_EQ(column0(dialog), (std::vector<std::string>{"3", "7", "12"}));
    EXPECT_EQ(dialog.table()->item(2, 1)->text().toStdString(), "Okov");
    EXPECT_EQ(dialog.table()->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(dialog.table()->currentRow(), 0);

    // The language is read when the dialog is built, so it is switched only around the
    // construction and set back before anything can fail, leaving later code Croatian.
    captionStore().language = kLanguageEnglish;
    LookupDialog english(*cn, partnerLookup(), host);
    captionStore().language = kLanguageCroatian;
    EXPECT_EQ(english.windowTitle().toStdString(), "Partners");
    EXPECT_EQ(english.table()->horizontalHeaderItem(0)->text().toStdString(), "Code");
}

TEST_F(LookupDialogTest, HeadingClicksToggleTheSort) {
    LookupDialog dialog(*cn, partnerLookup(), host);
    // Emitting the header's signal runs the dialog's handler without needing click geometry. The
    // first click on a column sorts descending, a second flips it to ascending, and another column
    // starts again at descending.
    emit dialog.table()->horizontalHeader()->sectionClicked(0);
    EXPECT_EQ(dialog.PubOrderBy(), "IDPartner DESC");
    EXPECT_EQ(column0(dialog), (std::vector<std::string>{"12", "7", "3"}));
    emit dialog.table()->horizontalHeader()->sectionClicked(0);
    EXPECT_EQ(dialog.PubOrderBy(), "IDPartner ASC");
    EXPECT_EQ(column0(dialog), (std::vector<std::string>{"3", "7", "12"}));
    emit dialog.table()->horizontalHeader()->sectionClicked(1);
    EXPECT_EQ(dialog.PubOrderBy(), "Naziv DESC");
    // Naziv descending is Staklo, Okov, Drvo d.o.o., whose codes are 3, 12, 7.
    EXPECT_EQ(column0(dialog), (std::vector<std::string>{"3", "12", "7"}));
}

TEST_F(LookupDialogTest, FailedReSortKeepsTheListAndTells) {
    LookupDialog dialog(*cn, partnerLookup(), host);
    // Dropping the table under the open dialog makes the re-query fail; the host gets exactly one
    // message, and the order stays the plain starting "IDPartner" with the old rows.
    test::execSql(file(), {"DROP TABLE tblPartner"});
    emit dialog.table()->horizontalHeader()->sectionClicked(0);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(dialog.PubOrderBy(), "IDPartner");
    EXPECT_EQ(column0(dialog), (std::vector<std::string>{"3", "7", "12"}));
}

TEST_F(LookupDialogTest, EnterChoosesTheCurrentRow) {
    LookupDialog dialog(*cn, partnerLookup(), host);
    dialog.show();
    // Row 1 of the sorted list is partner 7; the column of the current cell does not matter,
    // because the code comes from the row.
    dialog.table()->setCurrentCell(1, 1);
    QTest::keyClick(dialog.table(), Qt::Key_Return);
    EXPECT_EQ(dialog.PubSifra(), "7");
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(LookupDialogTest, DoubleClickChoosesTheRow) {
    LookupDialog dialog(*cn, partnerLookup(), host);
    dialog.show();
    // The wait gives the table real geometry before visualItemRect is used for the click point.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QTableWidget* table = dialog.table();
    const QRect cell = table->visualItemRect(table->item(2, 1));
    // A real double-click: press and release, then the second press.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(dialog.PubSifra(), "");  // a single click only selects
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(dialog.PubSifra(), "12");
}

TEST_F(LookupDialogTest, EscapeClosesWithoutAChoice) {
    LookupDialog dialog(*cn, partnerLookup(), host);
    dialog.show();
    dialog.table()->setCurrentCell(2, 0);
    // Escape goes to the dialog itself, not to the table.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_EQ(dialog.PubSifra(), "");
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(LookupDialogTest, EmptyListChoosesNothing) {
    test::execSql(file(), {"DELETE FROM tblPartner"});
    LookupDialog dialog(*cn, partnerLookup(), host);
    dialog.show();
    EXPECT_EQ(dialog.table()->rowCount(), 0);
    // With no rows, Enter leaves the dialog open with nothing chosen.
    QTest::keyClick(dialog.table(), Qt::Key_Return);
    EXPECT_EQ(dialog.PubSifra(), "");
    EXPECT_TRUE(dialog.isVisible());
}

// The whole way from the partner button: the modal list opens on the
// destination, a row is chosen with Enter and its code lands in the box.
TEST_F(LookupDialogTest, PartnerButtonFillsTheBoxFromTheModalList) {
    StartupParams params;
    // The app works in the same folder, so its default destination is the fixture file.
    TransferApp app(host, params, dir.path(), settings);
    app.Form_Load();
    ui::MainWindow window(app, host, settings);
    window.show();

    bool seen = false;
    // cmdPartner_Click blocks in the modal list's event loop; the zero-delay timer fires inside
    // that loop, so the lambda can drive the list. Key_Enter here and Key_Return above both
    // choose.
    QTimer::singleShot(0, [&] {
        // The modal list is open by the time its event loop runs this.
        auto* dialog = qobject_cast<LookupDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            ADD_FAILURE() << "no modal lookup list";
            return;
        }
        seen = true;
        EXPECT_EQ(column0(*dialog), (std::vector<std::string>{"3", "7", "12"}));
        dialog->table()->setCurrentCell(2, 0);
        QTest::keyClick(dialog->table(), Qt::Key_Enter);
    });
    window.cmdPartner_Click();
    // Fails if the timer never ran while the list was open.
    EXPECT_TRUE(seen);
    EXPECT_EQ(app.form().text("txtPartner"), "12");
    EXPECT_EQ(qobject_cast<QLineEdit*>(window.widget("txtPartner"))->text().toStdString(), "12");
}

}  // namespace
}  // namespace prb
