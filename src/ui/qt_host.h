// The window's host: real message boxes, the busy cursor, event processing
// during long work and the open-file dialog.
#pragma once

#include <QString>

#include <chrono>

#include "platform/host.h"

class QWidget;

namespace prb::ui {

// "Desc (*.a;*.b)|*.a;*.b" (description and patterns, pairs separated by "|")
// as the Qt dialog takes it: "Desc (*.a *.b)", filters separated by ";;".
QString qtFileFilter(const std::string& filter);

class QtHost : public Host {
public:
    // parent: the window the dialogs belong to (may be set later).
    explicit QtHost(QWidget* parent = nullptr) : parent_(parent) {}
    ~QtHost() override;
    QtHost(const QtHost&) = delete;
    QtHost& operator=(const QtHost&) = delete;

    void setParent(QWidget* parent) { parent_ = parent; }

    void showMessage(const std::string& text, const std::string& title, MsgIcon icon) override;
    bool askGoOn(const std::string& text, const std::string& title, const std::string& goOn,
                 const std::string& back) override;
    void setMousePointer(MousePointer pointer) override;
    void processEvents() override;
    // At a row step, pending window events are processed at most once every
    // few milliseconds: a run steps once a row, a million times for a big
    // table, and asking the window system each time cost a tenth of a whole
    // catalog's run, while a person sees no difference between a few
    // milliseconds and none. Every other call (a new table, a message, the
    // busy pointer) processes them at once.
    void processEventsAtRowStep() override;
    std::string chooseOpenFile(const FileDialogRequest& request) override;

private:
    QWidget* parent_;
    bool overrideCursor_ = false;
    std::chrono::steady_clock::time_point lastEvents_{};
};

}  // namespace prb::ui
