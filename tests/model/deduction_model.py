#!/usr/bin/env python3
"""Reference model of one loan's deduction run, written apart from the C++ module.

run_case(case) takes a case object (the JSON of `tarvos case`) and returns the result object the
module must print for it: rows appended to the deduction queue, trace lines, the three loan record
fields the run may fill, messages shown and the clipboard.

Everything follows the written rules literally: IEEE doubles in the order the rules give them,
day numbers as unbounded integers (1801-01-01 is day 1, 0 or less is no date), int32 fields clamped,
texts cut to the width of the variable they land in.

Run as a script: `deduction_model.py CASE.json` prints the result of one case.
"""
import json
import math
import sys
from decimal import Decimal, ROUND_HALF_UP

INT32_MIN = -2147483648
INT32_MAX = 2147483647
TRACE_WIDTH = 1500          # RRU:Linea text(1500)
SQL_WIDTH = 10040           # Loc:Sql ztext(10040)

# --------------------------------------------------------------------------- texts

_UPPER = {c: c - 32 for c in range(ord("a"), ord("z") + 1)}


def upper(s):
    """Upper-case ASCII letters only; everything else unchanged."""
    return s.translate(_UPPER)


def clip(s):
    """Trailing blanks removed."""
    return s.rstrip(" ")


def is_blank(s):
    return clip(s) == ""


def same_text(a, b):
    """Text comparison of the payroll runtime: trailing blanks do not count."""
    return clip(a) == clip(b)


def same_key(a, b):
    """Key match of settings, balances and switches: trailing blanks and ASCII case do not count."""
    return upper(clip(a)) == upper(clip(b))


def cut_bytes(s, n):
    """Cut a text to at most n bytes of storage (never splits a character in what we emit)."""
    b = s.encode("utf-8")
    if len(b) <= n:
        return s
    return b[:n].decode("utf-8", "ignore")


def ztext(s, size):
    """Value landing in a ztext(size): at most size-1 bytes."""
    return cut_bytes(s, size - 1)


def fixed_text(s, size):
    """Value landing in a text(size): cut or padded with blanks."""
    s = cut_bytes(s, size)
    return s + " " * (size - len(s.encode("utf-8")))


# --------------------------------------------------------------------------- numbers

def int32(x):
    """Truncation of a number toward zero into an int32, clamped to its range."""
    if isinstance(x, float):
        if x != x:
            return 0
        if x == math.inf:
            return INT32_MAX
        if x == -math.inf:
            return INT32_MIN
        x = math.trunc(x)
    return max(INT32_MIN, min(INT32_MAX, int(x)))


def trunc_day(x):
    """A real day number cut toward zero to a whole day number (unbounded)."""
    if isinstance(x, int):
        return x
    if x != x:
        return 0
    if math.isinf(x):
        return INT32_MAX if x > 0 else INT32_MIN
    return math.trunc(x)


def round_whole(x):
    """Round to a whole amount: 15 significant digits first, then halves away from zero."""
    x = float(x)
    if not math.isfinite(x) or abs(x) >= 2.0 ** 52 or x == math.floor(x):
        return x
    d = Decimal("%.14e" % x).quantize(Decimal(1), rounding=ROUND_HALF_UP)
    return float(d)


def fmt_real(x):
    """A real as a trace line shows it: fixed notation, at most 15 significant digits."""
    x = float(x)
    if x != x:
        return "nan"
    if x == math.inf:
        return "inf"
    if x == -math.inf:
        return "-inf"
    if x == 0.0:
        return "0"
    t = format(Decimal("%.14e" % x), "f")
    if "." in t:
        t = t.rstrip("0").rstrip(".")
    if t == "-0":
        t = "0"
    return t


def fmt_int(n):
    return str(int(n))


# --------------------------------------------------------------------------- day numbers

def _days_from_civil(y, m, d):
    """Proleptic Gregorian date to a count of days (any integer year)."""
    y -= 1 if m <= 2 else 0
    era = y // 400
    yoe = y - era * 400
    mp = (m + 9) % 12
    doy = (153 * mp + 2) // 5 + d - 1
    doe = yoe * 365 + yoe // 4 - yoe // 100 + doy
    return era * 146097 + doe


_EPOCH = _days_from_civil(1801, 1, 1) - 1


def day_number(y, m, d):
    return _days_from_civil(y, m, d) - _EPOCH


def civil(n):
    """Day number (any integer) to (year, month, day)."""
    z = n + _EPOCH
    era = z // 146097
    doe = z - era * 146097
    yoe = (doe - doe // 1460 + doe // 36524 - doe // 146096) // 365
    y = yoe + era * 400
    doy = doe - (365 * yoe + yoe // 4 - yoe // 100)
    mp = (5 * doy + 2) // 153
    d = doy - (153 * mp + 2) // 5 + 1
    m = mp + 3 if mp < 10 else mp - 9
    return (y + (1 if m <= 2 else 0), m, d)


def year_of(n):
    return civil(n)[0]


def month_of(n):
    return civil(n)[1]


def day_of(n):
    return civil(n)[2]


def is_leap(y):
    return y % 4 == 0 and (y % 100 != 0 or y % 400 == 0)


def month_length(y, m):
    if m == 2:
        return 29 if is_leap(y) else 28
    return 31 if m in (1, 3, 5, 7, 8, 10, 12) else 30


def parse_date(v):
    """Case file date "YYYY-MM-DD" to a day number; null, "" or missing is 0 (no date)."""
    if v is None or v == "":
        return 0
    y, m, d = v.split("-")
    return day_number(int(y), int(m), int(d))


def iso_date(n):
    """Day number back to the case file's date text; no date is None."""
    if n <= 0:
        return None
    y, m, d = civil(n)
    return "%04d-%02d-%02d" % (y, m, d)


def fmt_date(n):
    """Picture D6.: dd.mm.yyyy; a day number of 0 or less shows as the empty text."""
    n = trunc_day(n)
    if n <= 0:
        return ""
    y, m, d = civil(n)
    return "%02d.%02d.%04d" % (d, m, y)


# --------------------------------------------------------------------------- sibling library stand-ins

class Outside:
    """Settings, balances, switches and the ledger of one case."""

    def __init__(self, case):
        self.settings = case.get("settings") or []
        self.balances = case.get("balances") or []
        self.switches = case.get("switches") or {}
        self.ledger = case.get("ledger", [])
        self.messages = []
        self.clipboard = None

    def varcptgen(self, name, concept):
        for s in self.settings:
            if same_key(s.get("concept") or "", concept) and same_key(s.get("name") or "", name):
                return s.get("value") or ""
        return ""

    def o_sldmsp(self, concept, loan):
        for b in self.balances:
            if same_key(b.get("concept") or "", concept) and same_key(b.get("loan") or "", loan):
                return float(b.get("balance") or 0)
        return 0.0

    def leervsv(self, name, default):
        for k, v in self.switches.items():
            if same_key(k, name):
                return v if v is not None else ""
        return default


def fnsqlfmt(text):
    return "'" + clip(text).replace("'", "''") + "'"


def o_fchcomercial(start, n):
    """30/360 date addition; the day number it returns is clamped to int32."""
    y, m, d = civil(start)
    if d > 30:
        d = 30
    serial = y * 360 + (m - 1) * 30 + (d - 1) + n
    y = serial // 360
    m = (serial % 360) // 30 + 1
    d = serial % 30 + 1
    last = month_length(y, m)
    if d > last:
        d = last
    return int32(day_number(y, m, d))


# --------------------------------------------------------------------------- one run

class Run:
    def __init__(self, case):
        msp = case.get("msp") or {}
        cmp_ = case.get("cmp") or {}
        cpr = case.get("cpr") or {}
        tnm = case.get("tnm") or {}
        self.out = Outside(case)

        def txt(rec, k):
            v = rec.get(k)
            return "" if v is None else v

        def real(rec, k):
            v = rec.get(k)
            return 0.0 if v is None else float(v)

        def i32(rec, k):
            v = rec.get(k)
            return 0 if v is None else int(v)

        # MSP
        self.EMPLEADO = txt(msp, "EMPLEADO")
        self.N_Prestamo = txt(msp, "N_Prestamo")
        self.F_Inicio = parse_date(msp.get("F_Inicio"))
        self.Vlr_Base = real(msp, "Vlr_Base")
        self.Amortizacion = i32(msp, "Amortizacion")
        self.Pag_Interes = txt(msp, "Pag_Interes")
        self.I = real(msp, "I")
        self.Per_I = i32(msp, "Per_I")
        self.F_Ult_Dscto = parse_date(msp.get("F_Ult_Dscto"))
        self.F_Ult_Int = parse_date(msp.get("F_Ult_Int"))
        self.Cuota = real(msp, "Cuota")
        self.Prc_Adic = real(msp, "Prc_Adic")
        self.Tp_Dias = txt(msp, "Tp_Dias")
        # CMP
        self.Cpto_K = txt(cmp_, "Cpto_K")
        self.Cpto_I = txt(cmp_, "Cpto_I")
        self.Vlr_I_Exc = real(cmp_, "Vlr_I_Exc")
        self.Cpto_Adic = txt(cmp_, "Cpto_Adic")
        self.Vlr_Min_Adic = real(cmp_, "Vlr_Min_Adic")
        # CPR
        self.F_Ini = parse_date(cpr.get("F_Ini"))
        self.F_Fin = parse_date(cpr.get("F_Fin"))
        # TNM
        self.Div_Adic = real(tnm, "Div_Adic")
        self.Fac_Adic = real(tnm, "Fac_Adic")
        self.Dias_Max = real(tnm, "Dias_Max")

        self.rows = []
        self.trace_lines = []

        # working state, initial values
        self.Debug = " " * 4
        self.Sql = ""
        self.TpCalcInt = ""
        self.VerificaPag = ""
        self.CuotasAtrasadas = ""
        self.nrocuotas = 0
        self.PAGAR = 0
        self.CuotaK = 0.0
        self.SldTtl = 0.0
        self.Pagado = 0.0
        self.VlrInt = 0.0
        self.VlrAdic = 0.0
        # Loc:Calc
        self.DiaPrd = 0
        self.PrcInt = 0.0
        self.DiaInt = 0.0
        self.DiaAno = 0.0
        self.Saldo = 0.0
        self.DiasExc = 0
        self.FchFnlInt = 0.0
        self.Fdescto = 0.0
        self.Flimite = 0.0
        self.DiasP = 0.0
        self.Nrocuotas = 0.0

    # ---- helpers

    def tracing(self):
        return not is_blank(self.Debug)

    def write_trace(self, text):
        """Store the line into RRU:Linea (text(1500)) and append the record."""
        self.trace_lines.append(clip(cut_bytes(text, TRACE_WIDTH)))

    def trace(self, *items):
        if self.tracing():
            self.write_trace("".join(items))

    def append_row(self, concept, amount):
        self.rows.append({"Cpto": ztext(concept, 5), "Valor": amount})

    def period_days(self):
        """DiaPrd#: days of the period, capped by TNM:Dias_Max."""
        self.DiaPrd = int32(self.F_Fin - self.F_Ini + 1)
        if self.Dias_Max < self.DiaPrd:
            self.DiaPrd = int32(self.Dias_Max)

    def february_extra_days(self):
        self.DiasExc = 0
        if month_of(self.F_Fin) == 2 and day_of(self.F_Fin) >= 28:
            self.DiasExc = 30 - day_of(self.F_Fin)

    # ---- the run

    def run(self):
        out = self.out
        self.Debug = fixed_text(out.varcptgen("Msp:DEBUG", self.Cpto_K), 4)
        self.VerificaPag = ztext(out.varcptgen("Msp:VerificaPag", self.Cpto_K), 5)
        self.CuotasAtrasadas = ztext(out.varcptgen("Msp:CuotasAtrasadas", self.Cpto_K), 5)
        self.trace(" MSP:EMPLEADO ", self.EMPLEADO, " Msp:VerificaPag ", self.VerificaPag,
                   " CMP:Cpto_K concepto capital ", self.Cpto_K, " CMP:Cpto_I ", self.Cpto_I,
                   " Msp:CuotasAtrasadas ", self.CuotasAtrasadas)
        self.nrocuotas = 1
        if upper(clip(self.VerificaPag)) == "S":
            self.installment_due_check()
            self.trace(" PAGAR# ", fmt_int(self.PAGAR))
            if self.PAGAR == 0:
                return
        self.CuotaK = self.Cuota
        self.SldTtl = out.o_sldmsp(self.Cpto_K, self.N_Prestamo)
        if self.SldTtl < self.CuotaK:
            self.CuotaK = self.SldTtl
        if not is_blank(self.Cpto_K):
            self.Pagado = 0.0
            self.ledger_payments_sum()
            if self.Pagado > self.SldTtl - self.CuotaK:
                self.CuotaK = self.SldTtl - self.Pagado
            if self.CuotaK > 0:
                self.append_row(self.Cpto_K, self.CuotaK)
        self.VlrInt = 0.0
        if not is_blank(self.Cpto_I) and (same_text(self.Pag_Interes, "A") or same_text(self.Pag_Interes, "V")):
            self.interest_method_selection()
            if self.VlrInt > 0:
                self.append_row(self.Cpto_I, self.VlrInt)
        self.VlrAdic = 0.0
        if not is_blank(self.Cpto_Adic) and self.Prc_Adic > 0:
            self.additional_charge()
            if self.VlrAdic > 0:
                self.append_row(self.Cpto_Adic, self.VlrAdic)

    # ---- installment due check

    def installment_due_check(self):
        self.PAGAR = 0
        self.trace(" Veri_pag Prestamo ", clip(self.N_Prestamo), " empleado ", clip(self.EMPLEADO),
                   " MSP:F_Ult_Dscto ", fmt_date(self.F_Ult_Dscto), " MSP:F_Inicio ", fmt_date(self.F_Inicio),
                   " MSP:Amortizacion ", fmt_int(self.Amortizacion))
        if self.F_Ult_Dscto <= 0:
            self.F_Ult_Dscto = self.F_Inicio
        self.february_extra_days()
        actual_days = upper(clip(self.Tp_Dias)) == "J"
        if actual_days:
            self.Fdescto = float(self.F_Ult_Dscto + self.Amortizacion)
        else:
            self.Fdescto = float(o_fchcomercial(self.F_Ult_Dscto, self.Amortizacion))
        self.Flimite = float(self.F_Fin + self.DiasExc)
        self.trace(" Flimite$ ", fmt_date(self.Flimite), " Fdescto$ ", fmt_date(self.Fdescto),
                   " PAGAR# ", fmt_int(self.PAGAR))
        if self.Flimite >= self.Fdescto:
            self.PAGAR = 1
        if self.PAGAR == 1:
            limit_day = trunc_day(self.Flimite)
            last_day = self.F_Ult_Dscto
            if not actual_days:
                ly, lm, ld = civil(limit_day)
                dy, dm, dd = civil(last_day)
                self.DiasP = float((ly - dy) * 360 + (lm - dm) * 30 + (ld - dd) + 1)
            else:
                self.DiasP = self.Flimite - float(last_day) + 1.0
            if upper(clip(self.CuotasAtrasadas)) == "S":
                # no installment interval (Amortizacion 0): nothing to count, loc:nrocuotas stays
                if self.Amortizacion != 0:
                    self.Nrocuotas = float(math.trunc(self.DiasP / float(self.Amortizacion)))
                    if self.Nrocuotas > 1.0:
                        self.nrocuotas = int32(self.Nrocuotas)
            self.trace("Veri_pag Prestamo ", clip(self.N_Prestamo), " empleado ", clip(self.EMPLEADO),
                       " MSP:F_Ult_Dscto ", fmt_date(self.F_Ult_Dscto), " MSP:Amortizacion ",
                       fmt_int(self.Amortizacion), " Flimite$ ", fmt_date(self.Flimite),
                       " DiasP$ ", fmt_real(self.DiasP), " Nrocuotas$ ", fmt_real(self.Nrocuotas),
                       " loc:nrocuotas ", fmt_int(self.nrocuotas), " MSP:CuotasAtrasadas ", self.CuotasAtrasadas)
        else:
            self.trace("Veri_pag Prestamo ", clip(self.N_Prestamo), " empleado ", clip(self.EMPLEADO),
                       " Cuota No Generada ", " MSP:F_Ult_Dscto ", fmt_date(self.F_Ult_Dscto),
                       " + MSP:Amortizacion ", fmt_int(self.Amortizacion), " Fdescto$ ", fmt_date(self.Fdescto),
                       " Mayor que CPR:F_Fin ", fmt_date(self.F_Fin), " +  DiasExc# ", fmt_int(self.DiasExc),
                       " Flimite$ ", fmt_date(self.Flimite), " PAGAR# ", fmt_int(self.PAGAR),
                       " Msp:VerificaPag ", self.VerificaPag)

    # ---- ledger payments sum

    def ledger_payments_sum(self):
        self.Sql = ztext("Select * from LIB  WHERE  LIB.EMPLEADO = " + fnsqlfmt(self.EMPLEADO) + " AND "
                         + " LIB.N_PRESTAMO = " + fnsqlfmt(self.N_Prestamo) + " ORDER BY LIB.FECHA", SQL_WIDTH)
        ledger = self.out.ledger
        if ledger is None:
            # the ledger table does not exist: the statement is rejected, the user goes on
            self.out.messages.append("no such table: LIB LIB  " + clip(self.Sql))
            self.out.clipboard = clip(self.Sql)
            rows = []
        else:
            emp = clip(self.EMPLEADO)
            loan = clip(self.N_Prestamo)
            rows = [r for r in ledger
                    if (r.get("EMPLEADO") or "") == emp and (r.get("N_Prestamo") or "") == loan]
            rows.sort(key=lambda r: parse_date(r.get("FECHA")))    # stable: equal dates keep their order
        for r in rows:
            Valor = float(r.get("Valor") or 0)
            Vlr_Desc = float(r.get("Vlr_Desc") or 0)
            Ref = r.get("Ref") or ""
            if not is_blank(Ref) and Valor > 0:
                self.Pagado = self.Pagado + (Valor - Vlr_Desc)

    # ---- additional charge

    def additional_charge(self):
        if self.Vlr_Min_Adic >= self.Vlr_Base:
            return
        self.period_days()
        self.SldTtl = self.out.o_sldmsp(self.Cpto_K, self.N_Prestamo)
        if self.SldTtl <= 0:
            return
        divisor = self.Div_Adic * 1000
        if divisor == 0:
            # a payroll type without divisor carries no additional charge
            return
        self.VlrAdic = self.Prc_Adic / 100 * self.Vlr_Base * float(self.DiaPrd) * self.Fac_Adic / divisor

    # ---- interest

    def interest_method_selection(self):
        out = self.out
        self.TpCalcInt = ztext(out.varcptgen("MSP:TpCalcInt", self.Cpto_I), 5)
        self.Debug = fixed_text(out.varcptgen("MSP:DebugInt", self.Cpto_I), 4)
        self.trace("LOC:TpCalcInt ", upper(self.TpCalcInt))
        code = upper(clip(self.TpCalcInt))
        if code == "N":
            self.method_n()
        elif code == "F":
            self.method_f()
        else:
            self.day_count_interest()

    def day_count_interest(self):
        out = self.out
        self.period_days()
        if self.F_Ult_Int <= 0:
            self.F_Ult_Int = self.F_Inicio
        if self.Per_I == 0:
            self.Per_I = self.DiaPrd
        self.Saldo = out.o_sldmsp(self.Cpto_K, self.N_Prestamo)
        self.SldTtl = round_whole(self.Saldo - self.Vlr_I_Exc)
        self.trace(" MSP:EMPLEADO ", self.EMPLEADO, " SldTtl$ ", fmt_real(self.SldTtl), " Saldo$ ",
                   fmt_real(self.Saldo), " CMP:Vlr_I_Exc ", fmt_real(self.Vlr_I_Exc))
        self.february_extra_days()
        self.trace(" MSP:EMPLEADO ", self.EMPLEADO, " MSP:F_Ult_Int ", fmt_date(self.F_Ult_Int),
                   " MSP:Per_I ", fmt_int(self.Per_I), " MSP:F_Ult_Int + MSP:Per_I",
                   fmt_date(self.F_Ult_Int + self.Per_I), " CPR:F_Fin ", fmt_date(self.F_Fin),
                   " DiasExc# ", fmt_int(self.DiasExc), " CPR:F_Fin + DiasExc# ", fmt_date(self.F_Fin + self.DiasExc))
        if self.F_Ult_Int + self.Per_I > self.F_Fin + self.DiasExc:
            self.Debug = fixed_text(out.leervsv("MSPDEBUGINT", "0"), 4)
            if upper(clip(self.Debug)) == "1":
                self.write_trace("".join((
                    "Prestamo ", clip(self.N_Prestamo), " empleado ", clip(self.EMPLEADO),
                    " Intereses No Generados ", " MSP:F_Ult_Int ", fmt_date(self.F_Ult_Int),
                    " + MSP:Per_I ", fmt_int(self.Per_I), " Mayor que CPR:F_Fin ", fmt_date(self.F_Fin),
                    " +  DiasExc# ", fmt_int(self.DiasExc))))
            return
        self.FchFnlInt = float(self.F_Fin)
        capped_end = self.F_Ini + self.DiaPrd - 1
        if capped_end < self.FchFnlInt:
            self.FchFnlInt = float(capped_end)
        self.DiaInt = self.FchFnlInt - float(self.F_Ult_Int)
        self.trace(" DiaInt$ ", fmt_real(self.DiaInt), " FchFnlInt$ ", fmt_date(self.FchFnlInt),
                   " MSP:F_Ult_Int", fmt_date(self.F_Ult_Int), " CPR:F_Fin ", fmt_date(self.F_Fin),
                   " CPR:F_Ini ", fmt_date(self.F_Ini), " DiaPrd# ", fmt_int(self.DiaPrd))
        if same_text(self.Tp_Dias, "J"):
            self.DiaAno = 365.25
        else:
            self.DiaAno = 360.0
            fy, fm, fd = civil(trunc_day(self.FchFnlInt))
            uy, um, ud = civil(self.F_Ult_Int)
            self.DiaInt = float((fy - uy) * 360 + (fm - um) * 30 + (fd - ud))
        self.PrcInt = self.I / 100 / self.DiaAno * self.DiaInt
        self.trace(" MSP:EMPLEADO ", self.EMPLEADO, " PrcInt$ ", fmt_real(self.PrcInt), " MSP:I ",
                   fmt_real(self.I), " DiaAno$ ", fmt_real(self.DiaAno), " DiaInt$ ", fmt_real(self.DiaInt),
                   " MSP:Pag_Interes ", self.Pag_Interes, " CuotaK$ ", fmt_real(self.CuotaK))
        if same_text(self.Pag_Interes, "V"):
            self.SldTtl = self.SldTtl - self.CuotaK
        self.VlrInt = round_whole(self.SldTtl * self.PrcInt)
        self.trace(" MSP:EMPLEADO ", self.EMPLEADO, " VlrInt$ ", fmt_real(self.VlrInt), " SldTtl$ ",
                   fmt_real(self.SldTtl), " PrcInt$ ", fmt_real(self.PrcInt))
        if self.VlrInt <= 0:
            self.VlrInt = 0.0

    def lower_installment_and_reduce(self):
        """Steps shared by methods N and F: cap the installment, reduce the interest in mode V."""
        if self.SldTtl + self.VlrInt < self.CuotaK:
            self.CuotaK = self.SldTtl + self.VlrInt
        if same_text(self.Pag_Interes, "V") and self.CuotaK > 0:
            self.VlrInt = self.VlrInt - round_whole((self.CuotaK - self.VlrInt) * self.PrcInt)

    def method_n(self):
        self.period_days()
        self.DiaInt = float(self.DiaPrd)
        self.SldTtl = self.out.o_sldmsp(self.Cpto_K, self.N_Prestamo)
        self.SldTtl = round_whole(self.SldTtl - self.Vlr_I_Exc)
        self.DiaAno = 365.25 if same_text(self.Tp_Dias, "J") else 360.0
        self.PrcInt = self.I / 100 / self.DiaAno * self.DiaInt
        self.trace(" MSP:EMPLEADO ", self.EMPLEADO, " PrcInt$ ", fmt_real(self.PrcInt), " MSP:I ",
                   fmt_real(self.I), " DiaAno$ ", fmt_real(self.DiaAno), " DiaInt$ ", fmt_real(self.DiaInt))
        self.VlrInt = round_whole(self.SldTtl * self.PrcInt)
        self.trace(" MSP:EMPLEADO ", self.EMPLEADO, " VlrInt$ ", fmt_real(self.VlrInt), " SldTtl$ ",
                   fmt_real(self.SldTtl), " PrcInt$ ", fmt_real(self.PrcInt))
        if self.VlrInt <= 0:
            self.VlrInt = 0.0
        self.trace(" MSP:EMPLEADO ", self.EMPLEADO, " CuotaK$ ", fmt_real(self.CuotaK), " SldTtl$ ",
                   fmt_real(self.SldTtl), " VlrInt$ ", fmt_real(self.VlrInt))
        self.lower_installment_and_reduce()

    def method_f(self):
        self.SldTtl = self.out.o_sldmsp(self.Cpto_K, self.N_Prestamo)
        self.trace("SldTtl$ ", fmt_real(self.SldTtl))
        self.SldTtl = round_whole(self.SldTtl - self.Vlr_I_Exc)
        self.trace("SldTtl$ - CMP:Vlr_I_Exc ", fmt_real(self.SldTtl), " CMP:Vlr_I_Exc ",
                   fmt_real(self.Vlr_I_Exc), " MSP:I ", fmt_real(self.I))
        self.PrcInt = self.I / 100
        self.VlrInt = round_whole(self.SldTtl * self.PrcInt)
        self.trace("VlrInt$ ", fmt_real(self.VlrInt), " SldTtl$ ", fmt_real(self.SldTtl), " PrcInt$ ",
                   fmt_real(self.PrcInt))
        if self.VlrInt <= 0:
            self.VlrInt = 0.0
        self.trace("VlrInt$ ", fmt_real(self.VlrInt), " SldTtl$ ", fmt_real(self.SldTtl), " CuotaK$ ",
                   fmt_real(self.CuotaK))
        self.lower_installment_and_reduce()
        self.trace("VlrInt$ FINAL ", fmt_real(self.VlrInt), " SldTtl$ ", fmt_real(self.SldTtl), " CuotaK$ ",
                   fmt_real(self.CuotaK), " PrcInt$ ", fmt_real(self.PrcInt), " MSP:Pag_Interes ", self.Pag_Interes)

    def result(self):
        return {
            "rows": self.rows,
            "trace": self.trace_lines,
            "msp": {"F_Ult_Dscto": iso_date(self.F_Ult_Dscto), "F_Ult_Int": iso_date(self.F_Ult_Int),
                    "Per_I": self.Per_I},
            "messages": self.out.messages,
            "clipboard": self.out.clipboard,
        }


def run_case(case):
    """Run one loan's case through the model and return its result object."""
    r = Run(case)
    r.run()
    return r.result()


def main(argv):
    if len(argv) != 2:
        print("usage: deduction_model.py CASE.json|-", file=sys.stderr)
        return 2
    src = sys.stdin if argv[1] == "-" else open(argv[1], encoding="utf-8")
    print(json.dumps(run_case(json.load(src)), ensure_ascii=False))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
