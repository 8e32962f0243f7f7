// The main window over the toolkit-free model, offscreen: the widgets show
// the model, edits land in it, the buttons run its operations.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <memory>
#include <string>

#include "db/connections.h"
#include "db/values.h"
#include "engine/run/catalog.h"
#include "engine/window/transfer_app.h"
#include "support/support.h"
#include "platform/value_convert.h"
#include "qt_app.h"
#include "ui/catalog_model.h"
#include "ui/main_window.h"
#include "ui/qt_host.h"

namespace prb {
namespace {

namespace fs = std::filesystem;
using ui::CatalogModel;
using ui::MainWindow;

// build() is called by each test rather than in SetUp, so a test can first write Dovazez.ini or a
// fixture database into dir, which TransferApp takes as its folder.
class MainWindowTest : public ::testing::Test {
protected:
    test::TempDir dir;
    RecordingHost host;
    StartupParams params;
    ProgramSettings settings = loadProgramSettings(PRB_BIN_DIR);
    std::unique_ptr<TransferApp> app;
    std::unique_ptr<MainWindow> window;

    void SetUp() override { test::qtApp(); }

    void build() {
        app = std::make_unique<TransferApp>(host, params, dir.path(), settings);
        // The window is made after Form_Load, so it starts from the loaded values, as
        // ShowsTheDefaultsOfTheModel expects.
        app->Form_Load();
        window = std::make_unique<MainWindow>(*app, host, settings);
    }

    // Looks a widget up by name and casts it; a missing name or a wrong type records a failure
    // naming the widget and returns null.
    template <class W>
    W* w(const std::string& name) {
        auto* widget = qobject_cast<W*>(window->widget(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    std::string text(const std::string& name) { return w<QLineEdit>(name)->text().toStdString(); }
    // Tries the three captioned widget types in turn and fails the test when none matches.
    std::string caption(const std::string& name) {
        if (auto* label = qobject_cast<QLabel*>(window->widget(name))) return label->text().toStdString();
        if (auto* box = qobject_cast<QCheckBox*>(window->widget(name))) return box->text().toStdString();
        if (auto* button = qobject_cast<QPushButton*>(window->widget(name))) return button->text().toStdString();
        ADD_FAILURE() << "no captioned widget " << name;
        return {};
    }
    // Reads the model's header text, which follows the language switch.
    std::string heading(int column) {
        return window->catalogModel()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString().toStdString();
    }
};

TEST_F(MainWindowTest, ShowsTheDefaultsOfTheModel) {
    build();
    // The defaults point the source at Korisnik-TRANS.mdb and the destination at Korisnik.mdb,
    // both under the app folder's Data.
    EXPECT_EQ(text("txtBazaIz"), (dir.path() / "Data" / "Korisnik-TRANS.mdb").string());
    EXPECT_EQ(text("txtBazaU"), (dir.path() / "Data" / "Korisnik.mdb").string());
    EXPECT_EQ(text("txtPartner"), "0");
    EXPECT_EQ(text("txtKorisnik"), "0");
    EXPECT_EQ(text("txtFaktor"), TransferApp::defaultFactorText());
    EXPECT_EQ(window->windowTitle().toStdString(), "Prebacivanje podataka");
    EXPECT_EQ(caption("lblBazaIz"), "Polazna baza");
    EXPECT_EQ(caption("lblPartner"), "Dobavljac");
    EXPECT_EQ(caption("chkFile"), "generiraj datoteku prebacivanja podataka");
    EXPECT_EQ(caption("cmdPrebaci"), "Prebaci");
    EXPECT_EQ(caption("cmdJezik"), "HR");
    EXPECT_FALSE(w<QCheckBox>("chkFile")->isChecked());
    EXPECT_EQ(w<QProgressBar>("Flood")->value(), 0);

    // The grid shows the catalog through the column set.
    CatalogModel* model = window->catalogModel();
    EXPECT_EQ(model->rowCount(), app->XDB().rowCount());
    EXPECT_GT(model->rowCount(), 0);
    EXPECT_EQ(model->columnCount(), 14);
    EXPECT_EQ(heading(0), "Ide");
    EXPECT_EQ(heading(9), "FixFields");
    // Columns 1, 7 and 8 are hidden from the view but still counted among the 14.
    for (int hidden : {1, 7, 8}) EXPECT_TRUE(window->catalogView()->isColumnHidden(hidden)) << hidden;
    EXPECT_FALSE(window->catalogView()->isColumnHidden(2));
    // The expected width is 2000 / 15, which integer division makes 133.
    EXPECT_EQ(window->catalogView()->columnWidth(2), 2000 / 15);
    EXPECT_EQ(model->index(0, colTablica).data().toString().toStdString(),
              FunUTekst(app->XDB().at(0, colTablica)));
}

TEST_F(MainWindowTest, LanguageButtonSwitchesCaptions) {
    build();
    // The button shows the language now in force: "EN" after one click, "HR" after the next.
    w<QPushButton>("cmdJezik")->click();
    EXPECT_EQ(caption("cmdJezik"), "EN");
    EXPECT_EQ(caption("lblBazaIz"), "Source");
    EXPECT_EQ(caption("lblFaktor"), "Price factor");
    EXPECT_EQ(caption("chkMatVerZ"), "generate material versions for agents");
    EXPECT_EQ(caption("cmdPrebaci"), "Transfer");
    EXPECT_EQ(window->windowTitle().toStdString(), "Data transfer");
    EXPECT_EQ(heading(0), "Use");
    EXPECT_EQ(heading(2), "Table");
    // The data-field names scripts use stay as they are.
    EXPECT_EQ(app->form().gridColumns[0].dataField, "Ide");

    w<QPushButton>("cmdJezik")->click();
    EXPECT_EQ(caption("cmdJezik"), "HR");
    EXPECT_EQ(caption("lblBazaIz"), "Polazna baza");
    EXPECT_EQ(heading(0), "Ide");
}

TEST_F(MainWindowTest, RefreshKeepsTheGridsCurrentCellAndFollowsNewRows) {
    build();
    CatalogModel* model = window->catalogModel();
    // The current cell is set and the catalog changed behind the model; the refresh that the
    // language click causes must keep row 5 current and show "ID = 1".
    window->catalogView()->setCurrentIndex(model->index(5, colWhere));
    app->XDB().set(5, colWhere, Value("ID = 1"));
    w<QPushButton>("cmdJezik")->click();
    EXPECT_EQ(window->catalogView()->currentIndex().row(), 5);
    EXPECT_EQ(model->index(5, colWhere).data().toString().toStdString(), "ID = 1");

    const int rows = app->XDB().rowCount();
    // A row added straight to the catalog shows only after refreshFromForm.
    app->XDB().appendRows(1);
    window->refreshFromForm();
    EXPECT_EQ(model->rowCount(), rows + 1);
}

TEST_F(MainWindowTest, TypingAndTickingLandInTheModel) {
    build();
    QLineEdit* user = w<QLineEdit>("txtKorisnik");
    user->clear();
    // keyClicks types one character at a time; the form text follows each edit, not only the
    // finished one.
    QTest::keyClicks(user, "15");
    EXPECT_EQ(app->form().text("txtKorisnik"), "15");

    QCheckBox* log = w<QCheckBox>("chkFile");
    log->click();
    EXPECT_EQ(app->form().value("chkFile"), 1);
    log->click();
    EXPECT_EQ(app->form().value("chkFile"), 0);

    // A model change shows after the next operation's refresh.
    app->form().setText("txtPartner", "9");
    app->form().at("chkMatVerZ").value = 1;
    app->form().at("cmdIzlaz").enabled = false;
    // Changes made straight to the form, a value, a tick and an enabled flag, reach the widgets
    // only through this refresh.
    window->refreshFromForm();
    EXPECT_EQ(text("txtPartner"), "9");
    EXPECT_TRUE(w<QCheckBox>("chkMatVerZ")->isChecked());
    EXPECT_FALSE(w<QPushButton>("cmdIzlaz")->isEnabled());
}

TEST_F(MainWindowTest, FactorIsNormalisedWhenEditingFinishes) {
    build();
    QLineEdit* factor = w<QLineEdit>("txtFaktor");
    factor->selectAll();
    // While typing, the raw text lands in the form; Return ends the edit, and "abc" is replaced by
    // the default factor text.
    QTest::keyClicks(factor, "abc");
    EXPECT_EQ(app->form().text("txtFaktor"), "abc");
    QTest::keyClick(factor, Qt::Key_Return);
    EXPECT_EQ(text("txtFaktor"), TransferApp::defaultFactorText());
    EXPECT_EQ(app->form().text("txtFaktor"), TransferApp::defaultFactorText());

    factor->selectAll();
    QTest::keyClicks(factor, "2");
    QTest::keyClick(factor, Qt::Key_Return);
    // The expectation uses the same formatter, so the test does not depend on the locale's
    // separators.
    EXPECT_EQ(text("txtFaktor"), conv::formatFixed3Grouped(2.0));
    EXPECT_EQ(app->form().text("txtFaktor"), conv::formatFixed3Grouped(2.0));
}

TEST_F(MainWindowTest, GridCheckBoxWritesIntoTheCatalogAtOnce) {
    build();
    CatalogModel* model = window->catalogModel();
    const int row = 0;
    // Row 0 is set unticked first, so the starting state is known.
    app->XDB().set(row, colIde, Value(false));
    const QModelIndex ide = model->index(row, colIde);
    EXPECT_TRUE(model->flags(ide) & Qt::ItemIsUserCheckable);
    EXPECT_EQ(ide.data(Qt::CheckStateRole).toInt(), Qt::Unchecked);

    // Ticking writes Value(true) into the catalog at once, with no separate commit.
    EXPECT_TRUE(model->setData(ide, Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(app->XDB().at(row, colIde), Value(true));
    EXPECT_EQ(ide.data(Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_TRUE(model->setData(ide, Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_EQ(app->XDB().at(row, colIde), Value(false));

    // A text "True" from a settings file reads as ticked.
    app->XDB().set(row, colDelete, Value("True"));
    EXPECT_EQ(model->index(row, colDelete).data(Qt::CheckStateRole).toInt(), Qt::Checked);

    // Editable text columns write their text; locked ones refuse.
    const QModelIndex where = model->index(row, colWhere);
    EXPECT_TRUE(model->flags(where) & Qt::ItemIsEditable);
    EXPECT_TRUE(model->setData(where, QStringLiteral("ID > 5"), Qt::EditRole));
    EXPECT_EQ(app->XDB().at(row, colWhere), Value("ID > 5"));
    // Tablica is locked: setData returns false and leaves the catalog value as it was.
    const QModelIndex table = model->index(row, colTablica);
    const Value before = app->XDB().at(row, colTablica);
    EXPECT_FALSE(model->flags(table) & Qt::ItemIsEditable);
    EXPECT_FALSE(model->setData(table, QStringLiteral("tblX"), Qt::EditRole));
    EXPECT_EQ(app->XDB().at(row, colTablica), before);
    // The hidden, locked Progress column cannot be ticked.
    EXPECT_FALSE(model->setData(model->index(row, colProgress), Qt::Checked, Qt::CheckStateRole));
}

TEST_F(MainWindowTest, PendingCellEditIsCommittedBeforeTheModelReadsTheCatalog) {
    build();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->activateWindow();
    // Making the window active lets focusWidget return the cell editor that edit() opens.
    QApplication::setActiveWindow(window.get());
    const QModelIndex where = window->catalogModel()->index(1, colWhere);
    window->catalogView()->setCurrentIndex(where);
    window->catalogView()->edit(where);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, "ID < 3");
    // The typed text stays in the editor; commitPendingEdit, a hook the window installs on the
    // app, writes it into the catalog.
    EXPECT_NE(app->XDB().at(1, colWhere), Value("ID < 3"));  // still in the editor
    ASSERT_TRUE(app->commitPendingEdit);
    app->commitPendingEdit();
    EXPECT_EQ(app->XDB().at(1, colWhere), Value("ID < 3"));
}

TEST_F(MainWindowTest, RightButtonOverTheGridInvertsIde) {
    build();
    // The size makes sure the point (10, 10) lies inside the grid's viewport.
    window->resize(900, 700);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    const int rows = app->XDB().rowCount();
    std::vector<bool> before;
    // FunUBool with false as its fallback reads each row's Ide before the inversions.
    for (int r = 0; r < rows; ++r) before.push_back(FunUBool(app->XDB().at(r, colIde), false));

    window->catalogModel()->invertIde();
    for (int r = 0; r < rows; ++r) EXPECT_EQ(FunUBool(app->XDB().at(r, colIde), false), !before[r]) << r;

    // One right click flips every row again, so after two inversions each value equals the one
    // read first.
    QTest::mouseClick(window->catalogView()->viewport(), Qt::RightButton, {}, QPoint(10, 10));
    for (int r = 0; r < rows; ++r) EXPECT_EQ(FunUBool(app->XDB().at(r, colIde), false), before[r]) << r;
    EXPECT_EQ(window->catalogModel()->index(0, colIde).data(Qt::CheckStateRole).toInt(),
              before[0] ? Qt::Checked : Qt::Unchecked);
}

TEST_F(MainWindowTest, DatabaseButtonsPickThroughTheHost) {
    build();
    // The host answers the picks in order: the destination takes the .mdf path, which the box
    // shows as "SQLNCLI;SQL Server Name;Firma", the source takes the .mdb path as it is. With no
    // answers left, the third pick counts as a cancel.
    host.fileAnswers = {"/srv/Baze/Firma.mdf", "/srv/Baze/Izvor.mdb"};
    w<QPushButton>("cmdBazaU")->click();
    w<QPushButton>("cmdBazaIz")->click();
    EXPECT_EQ(text("txtBazaU"), "SQLNCLI;SQL Server Name;Firma");
    EXPECT_EQ(text("txtBazaIz"), "/srv/Baze/Izvor.mdb");
    EXPECT_EQ(app->form().text("txtBazaU"), "SQLNCLI;SQL Server Name;Firma");
    ASSERT_EQ(host.dialogs.size(), 2u);
    EXPECT_EQ(host.dialogs[0].title, "Odredisna baza");
    EXPECT_EQ(host.dialogs[1].title, "Polazna baza");
    // The pick dialog starts in the app's folder.
    EXPECT_EQ(host.dialogs[0].initialDir, dir.path());

    // Cancelled: nothing changes.
    w<QPushButton>("cmdBazaU")->click();
    EXPECT_EQ(text("txtBazaU"), "SQLNCLI;SQL Server Name;Firma");
}

TEST_F(MainWindowTest, PartnerAndUserButtonsAskTheDestination) {
    const fs::path destination = dir / "Data" / "Korisnik.mdb";
    fs::create_directories(destination.parent_path());
    // The destination gets a partner table before build, and lookupChooser replaces the modal
    // list: "42" for partners, an empty answer for users, which leaves txtKorisnik at "0".
    test::execSql(destination, {"CREATE TABLE tblPartner (IDPartner INTEGER, Naziv TEXT)"});
    build();
    std::vector<std::string> kinds;
    window->lookupChooser = [&](db::Connection&, const LookupRequest& request) {
        kinds.push_back(request.PubKey);
        return std::string(request.PubKey == "Partneri" ? "42" : "");
    };
    w<QPushButton>("cmdPartner")->click();
    w<QPushButton>("cmdKorisnik")->click();
    EXPECT_EQ(kinds, (std::vector<std::string>{"Partneri", "Korisnici"}));
    EXPECT_EQ(text("txtPartner"), "42");
    EXPECT_EQ(text("txtKorisnik"), "0");

    // A destination that does not exist shows no list.
    app->form().setText("txtBazaU", (dir / "missing.mdb").string());
    w<QPushButton>("cmdPartner")->click();
    EXPECT_EQ(kinds.size(), 2u);
}

TEST_F(MainWindowTest, CtrlSSavesTheBoxesIntoTheHostSettings) {
    // An ini with only the [Pokretanje] header gives Ctrl+S a file to write the boxes into.
    test::writeFile(dir / "Dovazez.ini", "[Pokretanje]\r\n");
    build();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    app->form().setText("txtPartner", "31");
    window->refreshFromForm();
    window->activateWindow();
    QApplication::setActiveWindow(window.get());
    // Ctrl with Shift is another key and saves nothing.
    QTest::keyClick(w<QLineEdit>("txtBazaIz"), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(test::readFile(dir / "Dovazez.ini").find("txtPartner"), std::string::npos);
    // Plain Ctrl+S writes the box under the form's name, as "frmPrebacivanje :: txtPartner=31".
    QTest::keyClick(w<QLineEdit>("txtBazaIz"), Qt::Key_S, Qt::ControlModifier);
    const std::string ini = test::readFile(dir / "Dovazez.ini");
    EXPECT_NE(ini.find("frmPrebacivanje :: txtPartner=31"), std::string::npos) << ini;
}

TEST_F(MainWindowTest, ExitUnloadsAndClosesTheWindow) {
    build();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    w<QPushButton>("cmdIzlaz")->click();
    EXPECT_TRUE(app->unloaded());
    // Exit unloads at once, but the window may close later, so the check polls for up to 5
    // seconds.
    QTRY_VERIFY_WITH_TIMEOUT(!window->isVisible(), 5000);
    EXPECT_FALSE(window->isVisible());
}

TEST_F(MainWindowTest, ClosingTheWindowUnloadsTheModel) {
    build();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->close();
    EXPECT_TRUE(app->unloaded());
}

TEST_F(MainWindowTest, CompactLayoutShowsOnlyTheBars) {
    // TipForme=P in [Pokretanje] selects the compact layout: only the two bars, horizontal, stay
    // visible.
    test::writeFile(dir / "Dovazez.ini", "[Pokretanje]\r\nTipForme=P\r\n");
    build();
    ASSERT_EQ(app->params().TipForme, "P");
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_TRUE(w<QProgressBar>("Flood")->isVisible());
    EXPECT_TRUE(w<QProgressBar>("Flood2")->isVisible());
    EXPECT_EQ(w<QProgressBar>("Flood")->orientation(), Qt::Horizontal);
    for (const char* hidden : {"Container0", "Container1", "cmdPrebaci", "cmdJezik", "txtBazaIz"})
        EXPECT_FALSE(window->widget(hidden)->isVisible()) << hidden;
    EXPECT_FALSE(window->catalogView()->isVisible());
}

TEST_F(MainWindowTest, BarsFollowTheProgressAndGoPastOneHundred) {
    build();
    // With two steps set, each step adds 50; a third step gives 150, and the maximum grows to 150
    // instead of stopping the bar at 100.
    app->progress().SubFloodInit(2);
    app->progress().SubFloodKorak();
    EXPECT_EQ(w<QProgressBar>("Flood")->value(), 50);
    app->progress().SubFloodKorak();
    app->progress().SubFloodKorak();
    EXPECT_EQ(w<QProgressBar>("Flood")->value(), 150);
    EXPECT_EQ(w<QProgressBar>("Flood")->maximum(), 150);
}

// Each "description|patterns" pair becomes one filter: the semicolons between patterns turn into
// spaces, pairs are joined with ";;", and a description without parentheses gets the patterns
// added in them.
TEST(QtFileFilter, ConvertsToTheDialogsForm) {
    test::qtApp();
    EXPECT_EQ(ui::qtFileFilter("Polazna baza (*.mdb;*.mdf)|*.mdb;*.mdf").toStdString(),
              "Polazna baza (*.mdb *.mdf)");
    EXPECT_EQ(ui::qtFileFilter("Text (*.txt)|*.txt|All (*.*)|*.*").toStdString(), "Text (*.txt);;All (*.*)");
    EXPECT_EQ(ui::qtFileFilter("Settings|*.txt;*.ini").toStdString(), "Settings (*.txt *.ini)");
}

}  // namespace
}  // namespace prb
