// The run's language: every text a person sees (message boxes, standard error,
// the terminal's summary) is Croatian or English, never a mix. The window's
// language button and the terminal's choice set it; the captions follow the
// same choice.
#pragma once

#include <string>

namespace prb {

inline bool& englishRunFlag() {
    static bool english = false;
    return english;
}
inline bool englishRun() { return englishRunFlag(); }
inline void setEnglishRun(bool english) { englishRunFlag() = english; }

// croatian or english, as the run speaks.
inline std::string inRunLanguage(const std::string& croatian, const std::string& english) {
    return englishRun() ? english : croatian;
}

}  // namespace prb
