// What the engine needs from a person's screen. The window shows real dialogs,
// the terminal prints, tests record.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

namespace prb {

inline constexpr const char* kAppTitle = "Prebacivanje";

enum class MsgIcon { None, Information, Exclamation, Critical };
enum class MousePointer { Default = 0, Hourglass = 11 };

struct FileDialogRequest {
    std::string title;
    std::filesystem::path initialDir;
    std::string filter;  // "Description (*.a;*.b)|*.a;*.b"
};

class Host {
public:
    virtual ~Host() = default;
    // Modal box with an OK button; returns when it is closed.
    virtual void showMessage(const std::string& text, const std::string& title, MsgIcon icon) = 0;
    // Modal question with two buttons: true for go on (goOn), false for back
    // (back, or the box closed). Where no person can answer, the text is
    // shown and the answer is to go on.
    virtual bool askGoOn(const std::string& text, const std::string& title, const std::string& goOn,
                         const std::string& back) {
        (void)goOn, (void)back;
        showMessage(text, title, MsgIcon::Exclamation);
        return true;
    }
    virtual void setMousePointer(MousePointer pointer) = 0;
    // Let the window repaint and handle clicks during long work.
    virtual void processEvents() = 0;
    // The same at a step through a table's rows, asked once a row: a host may
    // process the events less often than it is asked.
    virtual void processEventsAtRowStep() { processEvents(); }
    // Full path of the chosen file, or "" when cancelled.
    virtual std::string chooseOpenFile(const FileDialogRequest& request) = 0;
    // Wall clock (log file names).
    virtual std::chrono::system_clock::time_point now() const { return std::chrono::system_clock::now(); }
    // A clock that never jumps, in seconds (pauses).
    virtual double monotonicSeconds() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }

    // The window shows the model as it is now: called after scripts changed
    // it and before pauses and message boxes, so a person sees what a box
    // stands over. The window sets onRefreshWindow; elsewhere it stays empty.
    virtual void refreshWindow() {
        if (onRefreshWindow) onRefreshWindow();
    }
    std::function<void()> onRefreshWindow;

    // A line for whoever started the program unattended, on standard error,
    // where no message box is seen.
    virtual void writeStandardError(const std::string& text) { std::cerr << text << std::endl; }
};

// A host that shows nothing and remembers everything: for tests and for
// scripted use where no person is present.
class RecordingHost : public Host {
public:
    struct Message {
        std::string text;
        std::string title;
        MsgIcon icon;
    };
    std::vector<Message> messages;
    std::vector<MousePointer> pointers;
    int eventsProcessed = 0;
    std::vector<FileDialogRequest> dialogs;
    std::vector<std::string> fileAnswers;  // answers to chooseOpenFile, in order; "" when exhausted

    void showMessage(const std::string& text, const std::string& title, MsgIcon icon) override {
        messages.push_back({text, title, icon});
    }
    void setMousePointer(MousePointer pointer) override { pointers.push_back(pointer); }
    void processEvents() override { ++eventsProcessed; }
    int windowRefreshes = 0;
    void refreshWindow() override {
        ++windowRefreshes;
        Host::refreshWindow();
    }
    struct Question {
        std::string text, goOn, back;
    };
    std::vector<Question> questions;
    std::vector<bool> questionAnswers;  // answers to askGoOn, in order; true when exhausted
    bool askGoOn(const std::string& text, const std::string&, const std::string& goOn,
                 const std::string& back) override {
        questions.push_back({text, goOn, back});
        if (questionAnswers.empty()) return true;
        const bool answer = questionAnswers.front();
        questionAnswers.erase(questionAnswers.begin());
        return answer;
    }
    std::vector<std::string> standardError;
    void writeStandardError(const std::string& text) override { standardError.push_back(text); }
    std::string chooseOpenFile(const FileDialogRequest& request) override {
        dialogs.push_back(request);
        if (fileAnswers.empty()) return {};
        std::string answer = fileAnswers.front();
        fileAnswers.erase(fileAnswers.begin());
        return answer;
    }
};

}  // namespace prb
