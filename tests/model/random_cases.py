#!/usr/bin/env python3
"""Random loan cases for the differential check of the deduction run.

generate(seed, n) yields n case objects (the JSON of `tarvos case`), all valid: texts within their
field widths, no NUL, int32 fields within range, dates from 1801-01-01 to 9999-12-31, numbers finite.
They reach every routine: the three interest methods, the installment due check with and without
the overdue count, the ledger sum (same and other loans, blank references, discounts above the
amount, a missing ledger table) and the additional charge, with tracing on in most cases.

Run as a script: `random_cases.py SEED N` prints the cases as JSON lines.
"""
import datetime
import json
import random
import sys

INT32_MIN = -2147483648
INT32_MAX = 2147483647
FIRST_DAY = datetime.date(1801, 1, 1).toordinal()
LAST_DAY = datetime.date(9999, 12, 31).toordinal()

# Reals that sit on the edges of the rounding and rendering rules, or near overflow.
EXTREME_REALS = [
    1e308, -1e308, 1.7976931348623157e308, 5e-324, -5e-324, 1e-300, 2.2250738585072014e-308,
    2.0 ** 52, 2.0 ** 52 - 0.5, 2.0 ** 53 + 2, 4503599627370495.5, -4503599627370495.5,
    0.5, -0.5, 1.5, 2.5, -2.5, 0.49999999999999994, 14.499999999999998, 0.145 * 100,
    999999999999999.5, 123456789012345.67, 98.56262833675564, 98.56262833675565,
    1e15, 1e16, 1e21, 1e-7, 0.1, 0.3, 1 / 3, 2 / 3, -0.0,
]

SETTINGS_DEBUG = ["S"] * 12 + [None, "", "    ", "1", "N", "S     x", "     X", "\t", "debug", "s "]
SETTINGS_VERIFICA = ["S", "s", "S ", "Si", None, None, "", "S   X", " S", "N"]
SETTINGS_ATRASADAS = ["S", "s", "S ", "Si", None, None, "", "SIEMPRE"]
SETTINGS_TPCALC = ["N", "n", "F", "f ", " ", "NO", None, None, "", "N   x", " N", "FF", "D", "F   "]
SWITCH_DEBUGINT = ["1", "1", "1", "0", "1 ", "", None, "11", "1    x", " 1", "x"]


class CaseMaker:
    def __init__(self, rng):
        self.rng = rng

    # ---- primitive values

    def chance(self, p):
        return self.rng.random() < p

    def pick(self, seq):
        return self.rng.choice(seq)

    def iso(self, ordinal):
        ordinal = max(FIRST_DAY, min(LAST_DAY, ordinal))
        return datetime.date.fromordinal(ordinal).isoformat()

    def amount(self, scale=10000.0):
        r = self.rng.random()
        if self.extreme and self.chance(0.35):
            return self.pick(EXTREME_REALS)
        if r < 0.55:
            return round(self.rng.random() * scale, 2)
        if r < 0.70:
            return float(self.rng.randint(0, int(scale)))
        if r < 0.78:
            return 0.0
        if r < 0.88:
            return -round(self.rng.random() * scale, 2)
        if r < 0.94:
            return round(self.rng.random() * scale, self.rng.randint(3, 8))
        return self.rng.random() * scale

    def rate(self):
        if self.extreme and self.chance(0.3):
            return self.pick(EXTREME_REALS)
        return self.pick([24.0, 24.0, 2.0, 12.0, 0.0, 1.5, 36.0, -3.0, 0.01,
                          round(self.rng.random() * 40, 2), round(self.rng.random() * 5, 3)])

    def int32_days(self, usual):
        r = self.rng.random()
        if r < 0.55:
            return self.pick(usual)
        if r < 0.70:
            return self.rng.randint(1, 120)
        if r < 0.78:
            return 0
        if r < 0.86:
            return -self.rng.randint(1, 60)
        if r < 0.93:
            return self.pick([INT32_MAX, INT32_MIN, INT32_MAX - 1, INT32_MIN + 1, 1000000000, -1000000000])
        return self.rng.randint(INT32_MIN, INT32_MAX)

    def code(self, max_len, alphabet="ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"):
        n = self.rng.randint(1, max_len)
        s = "".join(self.pick(alphabet) for _ in range(n))
        if self.chance(0.1):
            s = s.lower()
        if self.chance(0.1) and len(s) < max_len:
            s += " " * self.rng.randint(1, max_len - len(s))
        return s

    def concept(self, max_len):
        """A concept code of 1..max_len characters, sometimes blank."""
        r = self.rng.random()
        if r < 0.06:
            return ""
        if r < 0.09:
            return " " * self.rng.randint(1, max_len)
        if r < 0.3:
            return self.pick(["K01", "I01", "INT", "CAPITAL", "PRESTAMO", "SEGURO", "ADIC", "K9",
                              "I1", "CUOTA", "AB CD"])[:max_len]
        return self.code(max_len, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-")

    def key_variant(self, s):
        """Same key for settings and balances: other ASCII case and/or trailing blanks."""
        r = self.rng.random()
        if r < 0.5:
            return s
        if r < 0.7:
            return s.lower()
        if r < 0.85:
            return s.upper()
        return s.rstrip(" ") + " " * self.rng.randint(1, 3)

    def employee(self):
        r = self.rng.random()
        if self.moderate is False and r < 0.04:
            self.moderate = True
            s = self.pick(["MUÑOZ", "JOSÉ", "ñandú", "Ærø", "Ünal 7"])
        elif r < 0.15:
            s = self.pick(["O'BRIEN", "'", "''", "A'B'C", "D'' OR 1=1 --", "x' OR 'a'='a"])
        elif r < 0.2:
            s = ""
        else:
            s = self.code(12)
        while len(s.encode("utf-8")) > 20:
            s = s[:-1]
        if self.chance(0.1):
            room = 20 - len(s.encode("utf-8"))
            if room > 0:
                s += " " * self.rng.randint(1, room)
        return s

    # ---- records

    def period(self):
        rng = self.rng
        y = rng.randint(2019, 2025)
        m = rng.randint(1, 12)
        first = datetime.date(y, m, 1).toordinal()
        last = (datetime.date(y + (m == 12), m % 12 + 1, 1).toordinal()) - 1
        r = rng.random()
        if r < 0.35:
            ini, fin = first, last
        elif r < 0.5:
            ini, fin = first, first + 14
        elif r < 0.6:
            ini, fin = first + 15, last
        elif r < 0.78:
            # February ends: 27, 28 and 29
            feb1 = datetime.date(y, 2, 1).toordinal()
            ends = [27, 28] + ([29] if y % 4 == 0 else [])
            ini = feb1 + self.pick([0, 0, 13, 15])
            fin = feb1 + self.pick(ends) - 1
        elif r < 0.9:
            ini = first + rng.randint(0, 27)
            fin = ini + rng.randint(-5, 70)
        elif r < 0.95:
            end = self.pick([LAST_DAY, LAST_DAY - 10, FIRST_DAY + 40, datetime.date(9999, 2, 28).toordinal()])
            ini, fin = end - rng.randint(0, 40), end
        else:
            ini, fin = (None if self.chance(0.5) else first), (None if self.chance(0.5) else last)
        return ini, fin

    def date_near(self, anchor, back_lo, back_hi, p_none):
        if self.chance(p_none):
            return None
        if anchor is None:
            anchor = datetime.date(2021, 6, 15).toordinal()
        r = self.rng.random()
        if r < 0.85:
            return anchor - self.rng.randint(back_lo, back_hi)
        if r < 0.93:
            return anchor - self.rng.randint(365, 365 * 6)
        return self.pick([FIRST_DAY, LAST_DAY, LAST_DAY - 3, FIRST_DAY + 1])

    def make(self):
        rng = self.rng
        self.extreme = self.chance(0.08)
        self.moderate = False
        case = {}

        emp = self.employee()
        loan = self.employee() if self.chance(0.15) else self.code(10)
        while len(loan.encode("utf-8")) > 20:
            loan = loan[:-1]
        if self.moderate:
            self.extreme = False

        ini, fin = self.period()
        f_inicio = self.date_near(fin, 30, 1500, 0.1)
        f_ult_dscto = self.date_near(fin, -20, 120, 0.2)
        f_ult_int = self.date_near(fin, -10, 75, 0.2)

        msp = {
            "EMPLEADO": emp,
            "N_Prestamo": loan,
            "F_Inicio": f_inicio,
            "Vlr_Base": self.amount(50000.0),
            "Amortizacion": self.int32_days([30, 30, 15, 15, 14, 31, 60, 1]),
            "Pag_Interes": self.pick(["A", "A", "A", "V", "V", "V", "a", "", "v", None, " "]),
            "I": self.rate(),
            "Per_I": self.int32_days([15, 15, 30, 30, 14, 31, 60, 0, 0]),
            "F_Ult_Dscto": f_ult_dscto,
            "F_Ult_Int": f_ult_int,
            "Cuota": self.amount(3000.0),
            "Prc_Adic": self.pick([0.0, 0.0, 1.5, 2.0, -1.0, round(rng.random() * 5, 2), self.amount(5.0)]),
            "Tp_Dias": self.pick(["J", "J", "j", "", " ", "X", None, "3"]),
        }
        cmp_ = {
            "Cpto_K": self.concept(10),
            "Cpto_I": self.concept(4),
            "Vlr_I_Exc": self.pick([0.0, 0.0, 0.0, self.amount(5000.0), 1000.0]),
            "Cpto_Adic": self.concept(10) if self.chance(0.6) else "",
            "Vlr_Min_Adic": self.pick([0.0, 1000.0, self.amount(30000.0)]),
        }
        if self.chance(0.1):
            cmp_["Vlr_Min_Adic"] = msp["Vlr_Base"]
        if self.chance(0.05):
            cmp_["Cpto_I"] = cmp_["Cpto_K"][:4]
        cpr = {"F_Ini": ini, "F_Fin": fin}
        tnm = {
            "Div_Adic": self.pick([30.0] * 6 + [0.0, 0.0, 1.0, 28.5, -30.0, 360.0, self.amount(100.0)]),
            "Fac_Adic": self.pick([1.0] * 5 + [0.0, 1.5, -1.0, round(rng.random() * 3, 2)]),
            "Dias_Max": self.pick([30.0] * 6 + [15.0, 31.0, 30.9, 0.0, 28.0, 2.5, -3.0, 1e308, -1e308, 365.0, None]),
        }
        if self.extreme:
            for rec, names in ((msp, ["Vlr_Base", "I", "Cuota", "Prc_Adic"]),
                               (cmp_, ["Vlr_I_Exc", "Vlr_Min_Adic"]),
                               (tnm, ["Div_Adic", "Fac_Adic", "Dias_Max"])):
                for k in names:
                    if self.chance(0.2):
                        rec[k] = self.pick(EXTREME_REALS)

        for rec in (msp, cpr):
            for k, v in list(rec.items()):
                if k.startswith("F_") and v is not None:
                    rec[k] = self.iso(v)

        case["msp"] = msp
        case["cmp"] = cmp_
        case["cpr"] = cpr
        case["tnm"] = tnm
        case["settings"] = self.settings(cmp_["Cpto_K"], cmp_["Cpto_I"])
        sw = self.pick(SWITCH_DEBUGINT)
        if sw is not None:
            case["switches"] = {self.key_variant("MSPDEBUGINT"): sw}
            if self.chance(0.2):
                case["switches"]["OTRO"] = "1"
        case["balances"] = self.balances(cmp_["Cpto_K"], loan)
        case["ledger"] = None if self.chance(0.04) else self.ledger(emp, loan, fin)

        # leave members out now and then: a missing member is empty text, 0 or no date
        for rec in (msp, cmp_, cpr, tnm):
            for k in list(rec):
                v = rec[k]
                if v is None and not k.startswith("F_"):
                    del rec[k]
                elif v in ("", 0.0, None) and self.chance(0.5):
                    del rec[k]
        if self.chance(0.02):
            del case["tnm"]
        return case

    def settings(self, cpto_k, cpto_i):
        out = []
        seen = set()

        def add(concept, name, value):
            key = (concept.rstrip(" ").upper(), name.rstrip(" ").upper())
            if value is None or key in seen:
                return
            seen.add(key)
            out.append({"concept": concept, "name": name, "value": value})

        add(self.key_variant(cpto_k), self.key_variant("Msp:DEBUG"), self.pick(SETTINGS_DEBUG))
        add(self.key_variant(cpto_k), self.key_variant("Msp:VerificaPag"), self.pick(SETTINGS_VERIFICA))
        add(self.key_variant(cpto_k), self.key_variant("Msp:CuotasAtrasadas"), self.pick(SETTINGS_ATRASADAS))
        add(self.key_variant(cpto_i), self.key_variant("MSP:TpCalcInt"), self.pick(SETTINGS_TPCALC))
        add(self.key_variant(cpto_i), self.key_variant("MSP:DebugInt"), self.pick(SETTINGS_DEBUG))
        # the same settings under other concepts must not leak into this loan
        for _ in range(self.rng.randint(0, 3)):
            other = self.code(10)
            add(other, self.pick(["Msp:DEBUG", "Msp:VerificaPag", "MSP:TpCalcInt", "MSP:DebugInt",
                                  "Msp:CuotasAtrasadas"]), self.pick(["S", "N", "F", "1"]))
        if self.chance(0.1):
            add(cpto_k, "Msp:Otra", "S")
        self.rng.shuffle(out)
        return out

    def balances(self, cpto_k, loan):
        out = []
        seen = set()

        def add(concept, ln, balance):
            key = (concept.rstrip(" ").upper(), ln.rstrip(" ").upper())
            if key in seen:
                return
            seen.add(key)
            out.append({"concept": concept, "loan": ln, "balance": balance})

        if self.chance(0.88):
            add(self.key_variant(cpto_k), self.key_variant(loan),
                self.pick([self.amount(20000.0), self.amount(20000.0), 10000.0, 0.0, 3000.0, 500.0]))
        for _ in range(self.rng.randint(0, 2)):
            add(self.pick([cpto_k, self.code(10)]), self.pick([loan + "X", self.code(10)]), self.amount(20000.0))
        self.rng.shuffle(out)
        return out

    def ledger(self, emp, loan, fin):
        rng = self.rng
        rows = []
        anchor = fin if fin is not None else datetime.date(2021, 6, 15).toordinal()
        for _ in range(rng.choice([0, 0, 1, 1, 2, 3, 4, 6])):
            r = rng.random()
            if r < 0.7:
                e = emp.rstrip(" ")
            elif r < 0.8:
                e = emp.rstrip(" ").lower() if emp.rstrip(" ").lower() != emp.rstrip(" ") else emp.rstrip(" ") + "X"
            elif r < 0.9:
                e = emp.rstrip(" ") + " "          # a stored trailing blank: not this employee
            else:
                e = self.code(8)
            r = rng.random()
            if r < 0.72:
                ln = loan.rstrip(" ")
            elif r < 0.85:
                ln = loan.rstrip(" ") + "9"
            else:
                ln = self.code(6)
            e = e[:20]
            ln = ln[:20]
            while len(e.encode("utf-8")) > 20:
                e = e[:-1]
            while len(ln.encode("utf-8")) > 20:
                ln = ln[:-1]
            valor = self.amount(2000.0)
            desc = self.pick([0.0, 0.0, round(rng.random() * 100, 2), valor + 50.0, self.amount(3000.0)])
            if self.extreme and self.chance(0.2):
                valor = self.pick(EXTREME_REALS)
            if rows and self.chance(0.25):
                fecha = rows[-1].get("FECHA")     # equal dates: the stored order decides
            elif self.chance(0.03):
                fecha = None
            else:
                fecha = self.iso(anchor - rng.randint(0, 200))
            row = {"EMPLEADO": e, "N_Prestamo": ln, "FECHA": fecha, "Valor": valor, "Vlr_Desc": desc,
                   "Ref": self.pick(["R1", "N1", "", "  ", "REF-0001", self.code(20), "x"])}
            if row["Ref"] == "" and self.chance(0.5):
                del row["Ref"]
            rows.append(row)
        return rows


def generate(seed, n):
    """Yield n random valid cases; the same seed gives the same cases."""
    rng = random.Random(seed)
    maker = CaseMaker(rng)
    for _ in range(n):
        yield maker.make()


def main(argv):
    seed = int(argv[1]) if len(argv) > 1 else 1
    n = int(argv[2]) if len(argv) > 2 else 10
    for case in generate(seed, n):
        print(json.dumps(case, ensure_ascii=False, allow_nan=False))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
