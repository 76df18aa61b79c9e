#include "host/explain/trace_items.h"

namespace host {

namespace {

// A label of a line as the run writes it, blanks included, and the moment
// its glossary entry is read at.
struct LineLabel {
  constexpr LineLabel(const char* written, std::string_view at = {}) : text(written), moment(at) {}
  std::string_view text;
  std::string_view moment;
};

using Labels = std::vector<LineLabel>;

// Every line the run writes, as the labels it is composed of.
const std::vector<Labels>& trace_lines() {
  static const std::vector<Labels> lines = {
      // The run's start and the installment check.
      {" MSP:EMPLEADO ", " Msp:VerificaPag ", " CMP:Cpto_K concepto capital ", " CMP:Cpto_I ", " Msp:CuotasAtrasadas "},
      {" PAGAR# "},
      {" Veri_pag Prestamo ", " empleado ", " MSP:F_Ult_Dscto ", " MSP:F_Inicio ", " MSP:Amortizacion "},
      {" Flimite$ ", " Fdescto$ ", {" PAGAR# ", before_the_due_test}},
      {"Veri_pag Prestamo ", " empleado ", " MSP:F_Ult_Dscto ", " MSP:Amortizacion ", " Flimite$ ", " DiasP$ ",
       " Nrocuotas$ ", " loc:nrocuotas ", " MSP:CuotasAtrasadas "},
      {"Veri_pag Prestamo ", " empleado ", " Cuota No Generada ", " MSP:F_Ult_Dscto ", " + MSP:Amortizacion ",
       " Fdescto$ ", " Mayor que CPR:F_Fin ", " +  DiasExc# ", " Flimite$ ", " PAGAR# ", " Msp:VerificaPag "},
      // The interest method.
      {"LOC:TpCalcInt "},
      // Day-count interest.
      {" MSP:EMPLEADO ", " SldTtl$ ", " Saldo$ ", " CMP:Vlr_I_Exc "},
      {" MSP:EMPLEADO ", " MSP:F_Ult_Int ", " MSP:Per_I ", " MSP:F_Ult_Int + MSP:Per_I", " CPR:F_Fin ", " DiasExc# ",
       " CPR:F_Fin + DiasExc# "},
      {"Prestamo ", " empleado ", " Intereses No Generados ", " MSP:F_Ult_Int ", " + MSP:Per_I ",
       " Mayor que CPR:F_Fin ", " +  DiasExc# "},
      {" DiaInt$ ", " FchFnlInt$ ", " MSP:F_Ult_Int", " CPR:F_Fin ", " CPR:F_Ini ", " DiaPrd# "},
      {" MSP:EMPLEADO ", " PrcInt$ ", " MSP:I ", " DiaAno$ ", " DiaInt$ ", " MSP:Pag_Interes ", " CuotaK$ "},
      {" MSP:EMPLEADO ", " VlrInt$ ", " SldTtl$ ", " PrcInt$ "},
      // Interest by the period's days (method N).
      {" MSP:EMPLEADO ", " PrcInt$ ", " MSP:I ", " DiaAno$ ", " DiaInt$ "},
      {" MSP:EMPLEADO ", " CuotaK$ ", " SldTtl$ ", " VlrInt$ "},
      // Interest at a rate per period (method F).
      {"SldTtl$ "},
      {"SldTtl$ - CMP:Vlr_I_Exc ", " CMP:Vlr_I_Exc ", " MSP:I "},
      {"VlrInt$ ", " SldTtl$ ", " PrcInt$ "},
      {"VlrInt$ ", " SldTtl$ ", " CuotaK$ "},
      {"VlrInt$ FINAL ", " SldTtl$ ", " CuotaK$ ", " PrcInt$ ", " MSP:Pag_Interes "},
  };
  return lines;
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// Reads one record as one line of the run.  The record lost its trailing
// blanks, so it reads as padded with blanks, as RRU:Linea holds it.
class LineReading {
 public:
  LineReading(std::string_view record, const Labels& labels) : record_(record), labels_(labels) {}

  // Reads label `k` and what follows from `at`; counts the readings that
  // reach the end (up to two: more than one already is too many).
  void read(std::size_t k, std::size_t at) {
    if (readings_ > 1 || !label_at(at, labels_[k].text)) return;
    const TraceLabel* entry = trace_label(trimmed(labels_[k].text), labels_[k].moment);
    const std::size_t from = at + labels_[k].text.size();
    if (k + 1 == labels_.size()) {
      const std::string_view rest = trimmed(record_.substr(std::min(from, record_.size())));
      if (entry->value == TraceValue::none && !rest.empty()) return;
      if (entry->value == TraceValue::figure && rest.find(' ') != std::string_view::npos) return;
      settle(k, entry, rest);
      return;
    }
    if (entry->value != TraceValue::text) {
      std::size_t end = from;
      if (entry->value == TraceValue::figure)
        while (end < record_.size() && record_[end] != ' ') ++end;
      settle(k, entry, record_.substr(std::min(from, record_.size()), end - std::min(from, end)));
      read(k + 1, end);
      return;
    }
    for (std::size_t next = from; next < record_.size(); ++next) {
      if (!label_at(next, labels_[k + 1].text)) continue;
      settle(k, entry, record_.substr(from, next - from));
      read(k + 1, next);
    }
  }

  int readings() const { return readings_; }
  const std::vector<TraceItem>& items() const { return read_; }

 private:
  bool label_at(std::size_t at, std::string_view label) const {
    for (std::size_t i = 0; i < label.size(); ++i)
      if ((at + i < record_.size() ? record_[at + i] : ' ') != label[i]) return false;
    return true;
  }

  // Item `k` as this reading has it; the last one completes a reading.
  void settle(std::size_t k, const TraceLabel* entry, std::string_view value) {
    items_.resize(k + 1);
    items_[k] = {std::string(entry->label), std::string(trimmed(value)), entry};
    if (k + 1 < labels_.size()) return;
    if (++readings_ == 1) read_ = items_;
  }

  std::string_view record_;
  const Labels& labels_;
  std::vector<TraceItem> items_;
  std::vector<TraceItem> read_;
  int readings_ = 0;
};

}  // namespace

std::optional<std::vector<TraceItem>> trace_items(std::string_view record) {
  std::optional<std::vector<TraceItem>> found;
  int readings = 0;
  for (const Labels& labels : trace_lines()) {
    LineReading reading(record, labels);
    reading.read(0, 0);
    readings += reading.readings();
    if (reading.readings() == 1) found = reading.items();
  }
  if (readings != 1) return std::nullopt;
  return found;
}

}  // namespace host
