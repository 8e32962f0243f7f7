// The main window frmPrebacivanje: widgets made from the model's controls and
// bound to them both ways, the catalog grid, the lookup lists. Every button
// runs the model's operation and then shows the model again.
#pragma once

#include <QMainWindow>
#include <QTableView>
#include <functional>
#include <map>
#include <string>

#include "engine/window/transfer_app.h"
#include "engine/window/window_choices.h"

class QLabel;
class QProgressBar;

namespace prb::ui {

class CatalogModel;

// The catalog grid: the right mouse button inverts Ide, and a pending cell
// edit can be committed from outside.
class CatalogView : public QTableView {
    Q_OBJECT
public:
    using QTableView::QTableView;
    std::function<void()> onRightButton;
    // Moves the focus off an open cell editor so it writes its value.
    void commitPendingEdit();

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // host is the host the app was built with; the window shows its dialogs
    // through it, so tests pass a recording host.
    MainWindow(TransferApp& app, Host& host, const ProgramSettings& settings, QWidget* parent = nullptr);
    ~MainWindow() override;

    // The widget made for a control of the form, or nullptr.
    QWidget* widget(const std::string& controlName) const;
    CatalogModel* catalogModel() const { return catalog_; }
    CatalogView* catalogView() const { return grid_; }
    // The line under the grid: the table at work during a run, the last
    // run's outcome after it.
    QLabel* runStatus() const { return runStatus_; }

    // Shows the model in the widgets: texts, values, captions, enabled,
    // visible, the grid's rows and headings. Closes the window once the model
    // has unloaded.
    void refreshFromForm();
    // The first activation (run modes: the automation and the unattended run).
    void firstActivation();

    // Shows the lookup list and returns the chosen code; tests replace it.
    LookupChooser lookupChooser;

    // The button handlers (the widgets' clicks call them).
    void cmdBazaIz_Click();
    void cmdBazaU_Click();
    void cmdPartner_Click();
    void cmdKorisnik_Click();
    void cmdJezik_Click();
    void cmdUcitaj_Click();
    void cmdPrebaci_Click();
    void cmdIzlaz_Click();
    void ctrlS();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createWidgets();
    void setFocusOrder();
    void layOut();
    void applyGridColumns();
    void refreshBars();
    void showBars(int overall, int table);
    // The row at work selected and in view, and the status line saying which.
    void followRunningRow();
    // After a run: each listed table's outcome on its row, the status line.
    void showRunOutcome();
    // Runs a model operation, shows a failure through the host and the model afterwards.
    void run(const char* where, const std::function<void()>& operation);

    TransferApp& app_;
    Host& host_;
    const ProgramSettings& settings_;
    std::map<std::string, QWidget*> widgets_;
    CatalogModel* catalog_ = nullptr;
    CatalogView* grid_ = nullptr;
    QProgressBar* flood_ = nullptr;
    QProgressBar* flood2_ = nullptr;
    QLabel* runStatus_ = nullptr;
    int shownRunningRow_ = -1;
    bool compact_ = false;
    // A transfer or a settings file is being handled: the window stays live
    // (events are processed), but no second operation may start inside it.
    bool busy_ = false;
    bool closing_ = false;
};

}  // namespace prb::ui
