// Croatian and English captions of the windows: the caption store, the
// functions that fill it and apply it, and the language button's class.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "db/grid_array.h"
#include "platform/form.h"
#include "platform/language.h"

namespace prb {

inline constexpr std::int32_t kLanguageCroatian = 1;
inline constexpr std::int32_t kLanguageEnglish = 2;

struct CaptionStore {
    // Which caption set the program uses; the data-transfer window's set is 1.
    std::int32_t app = 0;
    // 1 Croatian, 2 English; also the column of rows read by FunPrijevod.
    std::int32_t language = kLanguageCroatian;
    // Key -> row of rows. Keeps its entries when the rows are emptied and
    // refuses a key it already holds, so the store is never built twice.
    std::map<std::string, std::int32_t> keyIndex;
    // Columns: 0 key, 1 Croatian text, 2 English text; rows in insertion order.
    XArray rows{0, 3};
};

// The store of the process: filled once when the main window loads.
CaptionStore& captionStore();

// Adds key -> row to the index (unless it holds the key already), writes the
// row (key, Croatian, English) and moves row on by one.
void SubDodajPrijevod(CaptionStore& store, std::int32_t& row, const std::string& key, const std::string& croatian,
                      const std::string& english);
// Text of key in the current language; the key itself when the store has no
// text for it, so a missing caption shows what is missing.
std::string FunPrijevod(const CaptionStore& store, const std::string& key);
// Fills the store with the caption set of the current application selector
// (nothing for a selector without a set).
void SubUcitajPrijevode(CaptionStore& store);
// Applies the main window's captions to form: its caption, the labels, check
// boxes and buttons found by name, and the grid headings of the columns whose
// data fields are "Ide" and "Tablica". Controls the form lacks are passed over.
void SubPrevediFormu(const CaptionStore& store, Form& form);
// Applies the lookup window's captions for the list kind ("Partneri" or
// "Korisnici"): the window's caption and the headings of grid columns 0 and 1.
// Other kinds change nothing.
void SubPrevediSifarnik(const CaptionStore& store, const std::string& kind, Form& lookupForm);

// The same on the process's store.
void SubDodajPrijevod(std::int32_t& row, const std::string& key, const std::string& croatian,
                      const std::string& english);
std::string FunPrijevod(const std::string& key);
void SubUcitajPrijevode();
void SubPrevediFormu(Form& form);
void SubPrevediSifarnik(const std::string& kind, Form& lookupForm);

// Keeps the current language and the window's language button: every click
// switches between Croatian and English and re-labels the window.
class clsPrijevod {
public:
    explicit clsPrijevod(CaptionStore& store = captionStore()) : store_(store) {}

    // Empties the caption rows (the key index stays), sets the application
    // selector and the language, remembers the window and its button and sets
    // the button's caption ("HR" or "EN"). Throws std::out_of_range when the
    // window has no control named V_CmdJezik.
    void Init(std::int32_t V_App, std::int32_t V_Jezik, Form& V_Form, const std::string& V_CmdJezik = "cmdJezik");
    // The button's click: 1 <-> 2, the button's caption, the window's captions.
    void P_CmdJezik_Click();

    Form* P_Form = nullptr;
    Control* P_CmdJezik = nullptr;

private:
    void showLanguage();

    CaptionStore& store_;
};

}  // namespace prb
