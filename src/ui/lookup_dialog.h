// frmSifarnik: the modal list of a code table (code and name) from which the
// user picks a code for the partner or user box.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "engine/window/window_choices.h"
#include "platform/value.h"

class QTableWidget;

namespace prb::ui {

class LookupDialog : public QDialog {
    Q_OBJECT
public:
    // Reads the list at once; a query that fails raises to the caller. A
    // re-sort that fails later is shown through host and keeps the list.
    LookupDialog(db::Connection& cn, const LookupRequest& request, Host& host, QWidget* parent = nullptr);

    // The chosen code, "" when nothing was chosen.
    const std::string& PubSifra() const { return PubSifra_; }
    const std::string& PubOrderBy() const { return request_.PubOrderBy; }
    QTableWidget* table() const { return table_; }

    // A click on heading `column`: re-sort, each click reversing the direction.
    void headingClicked(int column);
    // Chooses the current row (double-click, Enter); nothing without one.
    void chooseCurrent();

    // Shows the list modally; the chosen code or "".
    static std::string choose(db::Connection& cn, const LookupRequest& request, Host& host, QWidget* parent);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void SubUcitajListu();

    db::Connection& cn_;
    LookupRequest request_;
    Host& host_;
    std::string PubSifra_;
    QTableWidget* table_;
};

}  // namespace prb::ui
