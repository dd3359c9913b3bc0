// Fuzz target for the passport checks and report. Whatever street the bytes make (read as the street
// reader reads them; bytes that do not read are left there), every check at every message limit and the
// report run to their end: each row carries an item of the street, each marked vertex lies inside its
// list, a limited check lists at most its limit, and nothing saved changes.
#include "engine/Streams.h"
#include "engine/StreetError.h"
#include "exchange/PasspChecks.h"
#include "exchange/PasspObject.h"
#include "exchange/RegisterExchange.h"
#include "model/AbstractItem.h"
#include "model/ItemList.h"
#include "model/StreetStructure.h"
#include "shell/StreetTableForm.h"
#include "tools/make-street/ObjectFillers.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <vector>

namespace {

void Require(bool condition, const char *what) {
    if (!condition) {
        std::fprintf(stderr, "passport_checks: %s\n", what);
        std::abort();
    }
}

std::vector<uint8_t> Save(TStreetStructure &s) {
    TMemoryStream m;
    s.SaveToStream(m);
    return m.Bytes();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const bool registered = (UseObjectClasses(), RegisterExchangeObjects(), true);
    (void)registered;

    std::unique_ptr<TStreetStructure> s;
    try {
        TMemoryStream in(data, size);
        s = LoadStreetStream(in);
    } catch (const EStreetError &) {
        return 0;
    }
    auto key = [](const QVariant &v) {
        const QVariantList l = v.toList();
        return l.size() == 2 ? std::pair(l[0].toInt(), l[1].toInt()) : std::pair(-1, -1);
    };
    std::set<std::pair<int, int>> items;
    for (int code = 0; code < ItemTypeCount; ++code)
        for (const auto &item : s->Lists(code))
            items.insert(key(ItemRowObject(*item)));
    const std::vector<uint8_t> before = Save(*s);
    for (const TPasspCheckInfo &info : PasspChecks())
        for (int limit : {10, 100, PasspCheckNoLimit}) {
            const TReportTable t = RunPasspCheck(info.Check, *s, limit);
            Require(t.Lines.size() >= 3 && t.Lines[0].Text == Cp1251String(std::to_string(t.RowCount())),
                    "the count line is wrong");
            // Only the doubled block and manhole scans are not limited.
            int limited = 0;
            for (int r = 0; r < t.RowCount(); ++r) {
                Require(items.count(key(t.RowObject(r))) == 1, "a row carries no item of the street");
                const std::string text = t.RowFields(r).at(0).ToUtf8();
                if (text.rfind("Сдвоенный", 0) != 0)
                    limited++;
            }
            Require(limited <= limit, "a limited check went past its limit");
            for (int code = 0; code < ItemTypeCount; ++code)
                for (const auto &item : s->Lists(code))
                    if (item->Points.CurrentIndex < -1 || item->Points.CurrentIndex >= item->Points.Count()) {
                        std::fprintf(stderr, "%s: item of type %d marked at %d of %d vertices\n", info.Title,
                                     code, item->Points.CurrentIndex, item->Points.Count());
                        Require(false, "a marked vertex lies outside its list");
                    }
        }
    TPasspObject report(*s);
    report.MakeReport();
    Require(report.Lines.RowCount() > 0, "the report is empty");
    Require(Save(*s) == before, "a check changed the street");
    return 0;
}
