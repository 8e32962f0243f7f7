/*
 * Keeps Croatian and English captions in a CaptionStore: a key-to-row map over a three-column
 * table of key, Croatian and English text. SubUcitajPrijevode appends the fixed set for
 * application selector 1 through SubDodajPrijevod. FunPrijevod reads a key's cell from the column
 * the current language names. SubPrevediFormu and SubPrevediSifarnik write the results into window
 * captions and grid headings. clsPrijevod owns the language: Init resets the rows and sets the
 * language, and each click toggles it and relabels the remembered form; the parameterless
 * functions run on the store captionStore returns.
 */
#include "i18n/captions.h"

#include <utility>

#include "platform/value_convert.h"

namespace prb {

namespace {

// Controls of the main window and their keys, in the order they are labelled.
constexpr std::pair<const char*, const char*> kMainControls[] = {
    {"lblBazaIz", "frmPrebKLOP_lblBazaIz"},
    {"lblBazaU", "frmPrebKLOP_lblBazaU"},
    {"lblPartner", "frmPrebKLOP_lblPartner"},
    {"lblKorisnik", "frmPrebKLOP_lblKorisnik"},
    {"lblFaktor", "frmPrebKLOP_lblFaktor"},
    {"chkFile", "frmPrebKLOP_chkFile"},
    {"chkMatKompBoj", "frmPrebKLOP_chkMatKompBoj"},
    {"chkMatVerZ", "frmPrebKLOP_chkMatVerZ"},
};
constexpr std::pair<const char*, const char*> kMainButtons[] = {
    {"cmdUcitaj", "frmPrebKLOP_cmdUcitaj"},
    {"cmdPrebaci", "frmPrebKLOP_cmdPrebaci"},
    {"cmdIzlaz", "frmPrebKLOP_cmdIzlaz"},
};

// Controls the form does not hold are passed over, so a caption key can exist without its control.
void setCaption(Form& form, const char* control, std::string caption) {
    if (Control* c = form.find(control)) c->caption = std::move(caption);
}

void setHeading(Form& form, const char* dataField, std::string caption) {
    // A negative index, meaning no column has that data field, leaves every heading as it is.
    const int col = form.gridColumnIndex(dataField);
    if (col >= 0) form.gridColumns[static_cast<std::size_t>(col)].caption = std::move(caption);
}

}  // namespace

CaptionStore& captionStore() {
    // Built on first use and shared by every caller of the wrappers below.
    static CaptionStore store;
    return store;
}

void SubDodajPrijevod(CaptionStore& store, std::int32_t& row, const std::string& key, const std::string& croatian,
                      const std::string& english) {
    // emplace keeps an existing entry, so a key added twice still points at its first row; in both
    // cases the row is written and row moves on.
    store.keyIndex.emplace(key, row);
    SubUpisiRed(store.rows, row, {Value(key), Value(croatian), Value(english)});
    ++row;
}

std::string FunPrijevod(const CaptionStore& store, const std::string& key) {
    const auto it = store.keyIndex.find(key);
    if (it == store.keyIndex.end()) return key;
    const std::int32_t row = it->second;
    // language serves directly as a column: 1 reads Croatian, 2 English, 0 the key column itself.
    // A row or column outside the table gives back the key.
    if (row < 0 || row >= store.rows.rowCount() || store.language < 0 || store.language >= store.rows.colCount())
        return key;
    const Value& cell = store.rows.at(row, store.language);
    if (cell.isText()) return cell.text();
    if (cell.isNull() || cell.isEmpty()) return key;
    // Non-text cells are converted to text; Null and Empty fall back to the key, like a missing
    // entry.
    return conv::toText(cell);
}

void SubUcitajPrijevode(CaptionStore& store) {
    if (store.app != 1) return;
    // Rows are appended after those already present, and each key's index entry records the row it
    // lands on.
    std::int32_t row = store.rows.rowCount();
    auto add = [&](const char* key, const char* croatian, const char* english) {
        SubDodajPrijevod(store, row, key, croatian, english);
    };
    add("frmPrebKLOP_FormCaption", "Prebacivanje podataka", "Data transfer");
    add("frmPrebKLOP_lblBazaIz", "Polazna baza", "Source");
    add("frmPrebKLOP_lblBazaU", "Odredisna baza", "Destination");
    add("frmPrebKLOP_lblPartner", "Dobavljac", "Supplier");
    add("frmPrebKLOP_lblKorisnik", "Korisnik", "User");
    add("frmPrebKLOP_lblFaktor", "Faktor cijene", "Price factor");
    add("frmPrebKLOP_chkFile", "generiraj datoteku prebacivanja podataka", "generate transfer data log file");
    add("frmPrebKLOP_chkMatKompBoj", "prebaci materijale u boji povezane s komponentama u boji",
        "transfer color materials associated with color components");
    add("frmPrebKLOP_chkMatVerZ", "azuriranje verzije materijala za zastupnike",
        "generate material versions for agents");
    add("frmPrebKLOP_DG_ColIde", "Ide", "Use");
    add("frmPrebKLOP_DG_ColTablica", "Tablica", "Table");
    add("frmPrebKLOP_cmdUcitaj", "Ucitaj", "Load");
    add("frmPrebKLOP_cmdPrebaci", "Prebaci", "Transfer");
    add("frmPrebKLOP_cmdIzlaz", "Izlaz", "Exit");
    add("frmSifarnik_Partneri_Caption", "Partneri", "Partners");
    add("frmSifarnik_Partneri_ColSifra", "Sifra", "Code");
    add("frmSifarnik_Partneri_ColNaziv", "Naziv", "Name");
    add("frmSifarnik_Korisnici_Caption", "Korisnici", "Users");
    add("frmSifarnik_Korisnici_ColSifra", "Sifra", "Code");
    add("frmSifarnik_Korisnici_ColNaziv", "Naziv", "Name");
}

void SubPrevediFormu(const CaptionStore& store, Form& form) {
    if (store.app != 1) return;
    form.caption = FunPrijevod(store, "frmPrebKLOP_FormCaption");
    for (const auto& [control, key] : kMainControls) setCaption(form, control, FunPrijevod(store, key));
    setHeading(form, "Ide", FunPrijevod(store, "frmPrebKLOP_DG_ColIde"));
    setHeading(form, "Tablica", FunPrijevod(store, "frmPrebKLOP_DG_ColTablica"));
    for (const auto& [control, key] : kMainButtons) setCaption(form, control, FunPrijevod(store, key));
}

void SubPrevediSifarnik(const CaptionStore& store, const std::string& kind, Form& lookupForm) {
    // Kinds are matched exactly; for "Partneri" the keys read are frmSifarnik_Partneri_Caption,
    // frmSifarnik_Partneri_ColSifra and frmSifarnik_Partneri_ColNaziv. Unlike SubPrevediFormu,
    // this does not check store.app.
    if (kind != "Partneri" && kind != "Korisnici") return;
    const std::string prefix = "frmSifarnik_" + kind + "_";
    lookupForm.caption = FunPrijevod(store, prefix + "Caption");
    const char* columns[] = {"ColSifra", "ColNaziv"};
    // A grid with fewer than two columns gets headings only for the columns it has.
    for (std::size_t i = 0; i < 2 && i < lookupForm.gridColumns.size(); ++i)
        lookupForm.gridColumns[i].caption = FunPrijevod(store, prefix + columns[i]);
}

void SubDodajPrijevod(std::int32_t& row, const std::string& key, const std::string& croatian,
                      const std::string& english) {
    SubDodajPrijevod(captionStore(), row, key, croatian, english);
}
std::string FunPrijevod(const std::string& key) { return FunPrijevod(captionStore(), key); }
void SubUcitajPrijevode() { SubUcitajPrijevode(captionStore()); }
void SubPrevediFormu(Form& form) { SubPrevediFormu(captionStore(), form); }
void SubPrevediSifarnik(const std::string& kind, Form& lookupForm) {
    SubPrevediSifarnik(captionStore(), kind, lookupForm);
}

void clsPrijevod::Init(std::int32_t V_App, std::int32_t V_Jezik, Form& V_Form, const std::string& V_CmdJezik) {
    store_.rows = XArray(0, 3);
    store_.app = V_App;
    store_.language = V_Jezik;
    setEnglishRun(V_Jezik == kLanguageEnglish);
    // If at throws, the store already holds the new selector and language, but P_CmdJezik and
    // P_Form keep their previous values.
    P_CmdJezik = &V_Form.at(V_CmdJezik);
    P_Form = &V_Form;
    showLanguage();
}

void clsPrijevod::P_CmdJezik_Click() {
    // Only 1 and 2 are toggled; any other value stays, and the button and form are still refreshed
    // from it.
    if (store_.language == kLanguageCroatian) store_.language = kLanguageEnglish;
    else if (store_.language == kLanguageEnglish) store_.language = kLanguageCroatian;
    setEnglishRun(store_.language == kLanguageEnglish);
    showLanguage();
    // Relabelling works on store_ and changes nothing unless store_.app is 1.
    if (P_Form) SubPrevediFormu(store_, *P_Form);
}

void clsPrijevod::showLanguage() {
    // Before Init there is no button to label; a language other than 1 or 2 leaves its caption
    // unchanged.
    if (!P_CmdJezik) return;
    if (store_.language == kLanguageCroatian) P_CmdJezik->caption = "HR";
    else if (store_.language == kLanguageEnglish) P_CmdJezik->caption = "EN";
}

}  // namespace prb
