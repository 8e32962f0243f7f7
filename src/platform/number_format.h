// The system's number format: which text separates decimals and which groups
// thousands. Read from the environment's locale once; tests and the terminal
// front end may set it. A separator may take several bytes (the narrow
// no-break space of French, the apostrophe of Swiss German): it is kept whole.
#pragma once

#include <string>

namespace prb {

struct NumberFormat {
    std::string decimal = ",";
    std::string group = ".";
    NumberFormat() = default;
    NumberFormat(std::string decimalSep, std::string groupSep)
        : decimal(std::move(decimalSep)), group(std::move(groupSep)) {}
    NumberFormat(char decimalSep, char groupSep) : decimal(1, decimalSep), group(1, groupSep) {}
};

// The format from a locale's decimal point and thousands separator as the C
// library gives them (either may be null or empty): the decimal point
// defaults to "."; a missing or clashing group separator becomes "." or ",",
// whichever the decimal point is not.
NumberFormat numberFormatFrom(const char* decimalPoint, const char* thousandsSep);

// The process-wide format. On first use it is taken from the C library's
// LC_NUMERIC of the environment (setlocale(LC_NUMERIC, "")), a point by default.
const NumberFormat& numberFormat();
void setNumberFormat(NumberFormat format);

// Sets a format for the lifetime of the object, then restores the previous one.
class ScopedNumberFormat {
public:
    explicit ScopedNumberFormat(NumberFormat format);
    ScopedNumberFormat(char decimal, char group) : ScopedNumberFormat(NumberFormat{decimal, group}) {}
    ~ScopedNumberFormat();
    ScopedNumberFormat(const ScopedNumberFormat&) = delete;
    ScopedNumberFormat& operator=(const ScopedNumberFormat&) = delete;

private:
    NumberFormat previous_;
};

}  // namespace prb
