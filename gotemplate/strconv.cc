// Go's number and string layouts on top of std::to_chars, which gives the
// correctly rounded digits independent of the locale.
#include "gotemplate/strconv.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "base/hex.h"

namespace gotemplate {

namespace {

// A double's exact binary expansion has at most 767 significant decimal
// digits and 1074 digits after the point; to_chars is asked for no more
// than these caps and the rest are zeros that we append ourselves.
constexpr int kMaxSignificant = 800;
constexpr int kMaxFixedDecimals = 1100;

// Decimal digits d[0..nd) without trailing zeros, value 0.d * 10^dp; the
// value zero has nd == 0 and dp == 0.
struct Digits {
  char d[kMaxSignificant + 2];
  int nd = 0;
  int dp = 0;
};

// Fills `ds` from to_chars' scientific text "D.DDDe+XX" (or "De+XX").
void ParseScientific(const char* begin, const char* end, Digits* ds) {
  const char* e = std::find(begin, end, 'e');
  ds->nd = 0;
  for (const char* p = begin; p < e; ++p) {
    if (*p != '.') ds->d[ds->nd++] = *p;
  }
  int exp = 0;
  std::from_chars(e + 1 + (e[1] == '+'), end, exp);
  while (ds->nd > 0 && ds->d[ds->nd - 1] == '0') --ds->nd;
  ds->dp = ds->nd == 0 ? 0 : exp + 1;
}

void AppendExponent(std::string* out, char letter, int exp, int min_digits) {
  out->push_back(letter);
  out->push_back(exp < 0 ? '-' : '+');
  if (exp < 0) exp = -exp;
  char buf[8];
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, exp);
  int n = static_cast<int>(p - buf);
  if (n < min_digits) out->append(min_digits - n, '0');
  out->append(buf, p);
}

// The %e layout of ds with prec digits after the point.
void AppendDigitsE(std::string* out, const Digits& ds, int prec, char e) {
  out->push_back(ds.nd == 0 ? '0' : ds.d[0]);
  if (prec > 0) {
    out->push_back('.');
    int m = std::min(ds.nd, prec + 1);
    if (m > 1) out->append(ds.d + 1, m - 1);
    out->append(prec + 1 - std::max(m, 1), '0');
  }
  AppendExponent(out, e, ds.nd == 0 ? 0 : ds.dp - 1, 2);
}

// The %f layout of ds with prec digits after the point.
void AppendDigitsF(std::string* out, const Digits& ds, int prec) {
  if (ds.dp > 0) {
    int m = std::min(ds.nd, ds.dp);
    out->append(ds.d, m);
    out->append(ds.dp - m, '0');
  } else {
    out->push_back('0');
  }
  if (prec > 0) {
    out->push_back('.');
    for (int i = 1; i <= prec; ++i) {
      int j = ds.dp + i - 1;
      out->push_back(j >= 0 && j < ds.nd ? ds.d[j] : '0');
    }
  }
}

// %g and %G: Go chooses the exponent form when the exponent is below -4
// or not below the precision (6 for the shortest form), and never prints
// trailing zeros.
void AppendG(std::string* out, double a, char fmt, int prec) {
  Digits ds;
  char buf[kMaxSignificant + 16];
  bool shortest = prec < 0;
  std::to_chars_result r;
  if (shortest) {
    r = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific);
  } else {
    if (prec == 0) prec = 1;
    r = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific,
                      std::min(prec, kMaxSignificant) - 1);
  }
  ParseScientific(buf, r.ptr, &ds);
  if (shortest) prec = ds.nd;
  int eprec = prec;
  if (eprec > ds.nd && ds.nd >= ds.dp) eprec = ds.nd;
  if (shortest) eprec = 6;
  int exp = ds.dp - 1;
  if (exp < -4 || exp >= eprec) {
    if (prec > ds.nd) prec = ds.nd;
    AppendDigitsE(out, ds, prec - 1, fmt == 'G' ? 'E' : 'e');
    return;
  }
  if (prec > ds.dp) prec = ds.nd;
  AppendDigitsF(out, ds, std::max(prec - ds.dp, 0));
}

void AppendFixedOrScientific(std::string* out, double a, char fmt, int prec) {
  bool fixed = fmt == 'f';
  int cap = fixed ? kMaxFixedDecimals : kMaxSignificant;
  int asked = std::min(prec, cap);
  char buf[kMaxFixedDecimals + 330];
  auto r = std::to_chars(
      buf, buf + sizeof buf, a,
      fixed ? std::chars_format::fixed : std::chars_format::scientific, asked);
  if (fixed) {
    out->append(buf, r.ptr);
    out->append(prec - asked, '0');
    return;
  }
  char* e = std::find(buf, r.ptr, 'e');
  out->append(buf, e);
  out->append(prec - asked, '0');
  if (fmt == 'E') *e = 'E';
  out->append(e, r.ptr);
}

void AppendHexFloat(std::string* out, bool neg, uint64_t mant, int exp,
                    char fmt, int prec) {
  const char* hex =
      fmt == 'X' ? base::kUpperHexDigits : base::kLowerHexDigits;
  if (mant == 0) exp = 0;
  // Put the leading 1 at bit 60.
  mant <<= 60 - 52;
  while (mant != 0 && (mant & (uint64_t{1} << 60)) == 0) {
    mant <<= 1;
    --exp;
  }
  if (prec >= 0 && prec < 15) {
    unsigned shift = static_cast<unsigned>(prec) * 4;
    uint64_t extra = (mant << shift) & ((uint64_t{1} << 60) - 1);
    mant >>= 60 - shift;
    // Half to even: a tie rounds up only an odd mantissa.
    if ((extra | (mant & 1)) > (uint64_t{1} << 59)) ++mant;
    mant <<= 60 - shift;
    if (mant & (uint64_t{1} << 61)) {
      mant >>= 1;
      ++exp;
    }
  }
  if (neg) out->push_back('-');
  out->push_back('0');
  out->push_back(fmt);
  out->push_back(static_cast<char>('0' + ((mant >> 60) & 1)));
  mant <<= 4;
  if (prec < 0 && mant != 0) {
    out->push_back('.');
    while (mant != 0) {
      out->push_back(hex[(mant >> 60) & 15]);
      mant <<= 4;
    }
  } else if (prec > 0) {
    out->push_back('.');
    int i = 0;
    for (; i < prec && mant != 0; ++i) {
      out->push_back(hex[(mant >> 60) & 15]);
      mant <<= 4;
    }
    out->append(prec - i, '0');
  }
  AppendExponent(out, fmt == 'X' ? 'P' : 'p', exp, 2);
}

}  // namespace

void AppendGoFloat(std::string* out, double v, char fmt, int prec) {
  if (std::isnan(v)) {
    out->append("NaN");
    return;
  }
  if (std::isinf(v)) {
    out->append(v > 0 ? "+Inf" : "-Inf");
    return;
  }
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  bool neg = bits >> 63;
  if (fmt == 'b' || fmt == 'x' || fmt == 'X') {
    int e = static_cast<int>((bits >> 52) & 0x7FF);
    uint64_t mant = bits & ((uint64_t{1} << 52) - 1);
    if (e == 0) {
      e = 1;  // subnormal
    } else {
      mant |= uint64_t{1} << 52;
    }
    if (fmt != 'b') {
      AppendHexFloat(out, neg, mant, e - 1023, fmt, prec);
      return;
    }
    if (neg) out->push_back('-');
    char buf[24];
    out->append(buf, std::to_chars(buf, buf + sizeof buf, mant).ptr);
    AppendExponent(out, 'p', e - 1075, 1);
    return;
  }
  if (neg) out->push_back('-');
  double a = std::fabs(v);
  if (fmt == 'g' || fmt == 'G') {
    AppendG(out, a, fmt, prec);
  } else {
    AppendFixedOrScientific(out, a, fmt, std::max(prec, 0));
  }
}

}  // namespace gotemplate
