/*
 * Adapts the platform host calls to Qt: message boxes and a go-on-or-back question owned by
 * parent_, a wait cursor held as one application override cursor, throttled event processing, and
 * the open-file dialog with its filter put into Qt's form. overrideCursor_ is the shared state.
 * setMousePointer pushes or pops the one wait override. The two dialogs push an arrow above it and
 * pop that arrow after exec. The destructor pops a wait override still on. lastEvents_ is stamped
 * by processEvents, so processEventsAtRowStep can skip calls within 5 ms of it.
 */
#include "ui/qt_host.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>

namespace prb::ui {

// For example, "Text (*.txt;*.csv)|*.txt;*.csv" gives "Text (*.txt *.csv)". "Text|*.txt;*.csv"
// gives the same, because the patterns are appended in parentheses. A last description with no
// patterns after it is kept unchanged.
QString qtFileFilter(const std::string& filter) {
    const QStringList parts = QString::fromStdString(filter).split(QLatin1Char('|'));
    QStringList filters;
    // Pairs of description and patterns; the description already names the
    // patterns, so only its ";" separators change.
    for (qsizetype i = 0; i < parts.size(); i += 2) {
        QString description = parts[i];
        const QString patterns = i + 1 < parts.size() ? parts[i + 1] : QString();
        // The last "(" is used, so parentheses earlier in the description keep their semicolons
        // and only the final group is rewritten.
        const qsizetype open = description.lastIndexOf(QLatin1Char('('));
        if (open >= 0) {
            description = description.left(open) + description.mid(open).replace(QLatin1Char(';'), QLatin1Char(' '));
        } else if (!patterns.isEmpty()) {
            description += QStringLiteral(" (") + QString(patterns).replace(QLatin1Char(';'), QLatin1Char(' ')) +
                           QLatin1Char(')');
        }
        filters << description;
    }
    return filters.join(QStringLiteral(";;"));
}

// The override is popped only when one is still pushed, so the application's override stack is
// left as it was found.
QtHost::~QtHost() {
    if (overrideCursor_) QApplication::restoreOverrideCursor();
}

void QtHost::showMessage(const std::string& text, const std::string& title, MsgIcon icon) {
    // The paths, ticks and grid the box stands over are the current ones.
    refreshWindow();
    QMessageBox::Icon qtIcon = QMessageBox::NoIcon;
    switch (icon) {
        case MsgIcon::None: qtIcon = QMessageBox::NoIcon; break;
        case MsgIcon::Information: qtIcon = QMessageBox::Information; break;
        case MsgIcon::Exclamation: qtIcon = QMessageBox::Warning; break;
        case MsgIcon::Critical: qtIcon = QMessageBox::Critical; break;
    }
    QMessageBox box(qtIcon, QString::fromStdString(title), QString::fromStdString(text), QMessageBox::Ok, parent_);
    // A message during the busy cursor must show the arrow to be answered.
    const bool busy = overrideCursor_;
    if (busy) QApplication::setOverrideCursor(Qt::ArrowCursor);
    box.exec();
    if (busy) QApplication::restoreOverrideCursor();
}

bool QtHost::askGoOn(const std::string& text, const std::string& title, const std::string& goOn,
                     const std::string& back) {
    refreshWindow();
    QMessageBox box(QMessageBox::Warning, QString::fromStdString(title), QString::fromStdString(text),
                    QMessageBox::NoButton, parent_);
    QPushButton* goOnButton = box.addButton(QString::fromStdString(goOn), QMessageBox::AcceptRole);
    QPushButton* backButton = box.addButton(QString::fromStdString(back), QMessageBox::RejectRole);
    // Going back loses nothing: it is what Enter and Escape do.
    box.setDefaultButton(backButton);
    box.setEscapeButton(backButton);
    const bool busy = overrideCursor_;
    if (busy) QApplication::setOverrideCursor(Qt::ArrowCursor);
    box.exec();
    if (busy) QApplication::restoreOverrideCursor();
    // Closing the box any other way counts as going back, because Escape is mapped to backButton.
    return box.clickedButton() == goOnButton;
}

void QtHost::setMousePointer(MousePointer pointer) {
    const bool wantBusy = pointer == MousePointer::Hourglass;
    // Asking twice for the same pointer does nothing, so at most one wait override is pushed, and
    // only while overrideCursor_ is true.
    if (wantBusy == overrideCursor_) return;
    if (wantBusy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
    overrideCursor_ = wantBusy;
}

void QtHost::processEvents() {
    lastEvents_ = std::chrono::steady_clock::now();
    QCoreApplication::processEvents();
}

void QtHost::processEventsAtRowStep() {
    constexpr auto kEvery = std::chrono::milliseconds(5);
    // The 5 ms is measured from the last processEvents call of any kind, including direct ones,
    // since each of them restamps lastEvents_.
    if (std::chrono::steady_clock::now() - lastEvents_ < kEvery) return;
    processEvents();
}

std::string QtHost::chooseOpenFile(const FileDialogRequest& request) {
    const QString chosen = QFileDialog::getOpenFileName(parent_, QString::fromStdString(request.title),
                                                        QString::fromStdString(request.initialDir.string()),
                                                        qtFileFilter(request.filter));
    // A cancelled dialog gives an empty QString, so the caller receives an empty string; a chosen
    // path comes back in UTF-8.
    return chosen.toStdString();
}

}  // namespace prb::ui
