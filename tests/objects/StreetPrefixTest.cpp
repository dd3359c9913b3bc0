// A street file cut anywhere: each prefix is either refused or is a whole shorter street. The sections
// before the cut are as they were (less the references to items the cut took away), those after it are
// absent, and a section the cut falls in is read only as far as a whole section could end there. A library
// never ends early. An item record may: records from elsewhere lack trailing fields that later writers
// add, and a file whose last record ends before such a field reads as that record (what it holds up to
// the cut is kept to the byte, the fields it lacks read as their defaults).
#include "ObjectsTestUtil.h"

#include "engine/Streams.h"
#include "model/DesignLibs.h"
#include "model/StreamTags.h"
#include "tools/make-street/ObjectFillers.h"
#include "tools/make-street/StreetGen.h"

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

using namespace objtest;

namespace {

// A section of the file after the point table: where it starts and ends, and its bytes as a street
// writes them back (empty when the street lacks it).
struct TSection {
    std::size_t Start = 0, End = 0;
    std::string Name;
    int Code = -1; // the item type of a list
    std::function<std::vector<uint8_t>(TStreetStructure &)> Written;
};

template <class T> std::vector<uint8_t> Saved(const char *tag, const T &what) {
    TMemoryStream m;
    if (tag)
        m.WriteBuffer(tag, 8);
    what.SaveToStream(m);
    return m.Bytes();
}

std::size_t Find(const std::vector<uint8_t> &bytes, std::string_view tag, std::size_t from) {
    const auto it = std::search(bytes.begin() + std::ptrdiff_t(from), bytes.end(), tag.begin(), tag.end());
    return it == bytes.end() ? std::string::npos : std::size_t(it - bytes.begin());
}

TEST(StreetPrefixes, EveryPrefixIsRefusedOrAWholeShorterStreet) {
    RegisterClasses();
    UseObjectClasses();
    TStreetStructure s;
    GenerateStreet(s, {.Vertices = 40, .Seed = 7});
    // Every item type with a class, at least once.
    for (int code = 0; code < ItemTypeCount; ++code)
        if (ItemClasses[code] && s.Lists(code).Count() == 0)
            MakeItem(s, code, {{1, 1, 0}, {4, 1, 0}, {4, 3, 0}, {1, 3, 0}});
    s.SetBoolOption(Cp1251String("RWWhite"), true);
    ASSERT_GT(s.BlockDefs().Count(), 0);
    ASSERT_GT(s.LineDefs().Count(), 0);
    ASSERT_GT(s.FigDefs().Count(), 0);
    const std::vector<uint8_t> full = SaveBytes(s);

    std::vector<TSection> sections;
    std::size_t at = Find(full, "PNTSTRCT", 0);
    const auto library = [&](const char *tag, auto get) {
        at = Find(full, tag, at);
        sections.push_back({at, 0, tag, -1, [tag, get](TStreetStructure &t) {
                                return get(t).Count() > 0 ? Saved(tag, get(t)) : std::vector<uint8_t>();
                            }});
    };
    library("BLOCKDEF", [](TStreetStructure &t) -> TDsnBlockDefList & { return t.BlockDefs(); });
    library("DSNLNDEF", [](TStreetStructure &t) -> TDsnLineDefList & { return t.LineDefs(); });
    library("DSNFGDEF", [](TStreetStructure &t) -> TDsnFigDefList & { return t.FigDefs(); });
    at = Find(full, "DRAWOPTS", at);
    sections.push_back({at, 0, "DRAWOPTS", -1, [](TStreetStructure &t) {
                            std::vector<uint8_t> b;
                            if (t.DrawOpts().Count() > 0) {
                                TMemoryStream m;
                                m.WriteBuffer("DRAWOPTS", 8);
                                WriteStreamString(m, t.DrawOpts().Text());
                                b = m.Bytes();
                            }
                            return b;
                        }});
    for (int code = 0; code < ItemTypeCount; ++code)
        if (s.Lists(code).Count() > 0) {
            at = Find(full, "ITEMLIST", at + 1);
            ASSERT_NE(at, std::string::npos) << code;
            sections.push_back(
                {at, 0, "list of type " + std::to_string(code), code, [code](TStreetStructure &t) {
                     return t.Lists(code).Count() > 0 ? Saved(nullptr, t.Lists(code))
                                                      : std::vector<uint8_t>();
                 }});
        }
    for (std::size_t i = 0; i < sections.size(); ++i)
        sections[i].End = i + 1 < sections.size() ? sections[i + 1].Start : full.size();
    ASSERT_EQ(Find(full, "ITEMLIST", sections.back().Start + 1), std::string::npos);
    {
        std::unique_ptr<TStreetStructure> whole = LoadBytes(full);
        for (const TSection &sec : sections)
            ASSERT_EQ(sec.Written(*whole), std::vector<uint8_t>(full.begin() + std::ptrdiff_t(sec.Start),
                                                                full.begin() + std::ptrdiff_t(sec.End)))
                << sec.Name;
    }

    int loadedWhole = 0;
    for (std::size_t n = 0; n < full.size(); ++n) {
        std::unique_ptr<TStreetStructure> part;
        try {
            part = LoadBytes(std::vector<uint8_t>(full.begin(), full.begin() + std::ptrdiff_t(n)));
        } catch (const EStreetError &) {
            const bool boundary = n >= sections.front().Start &&
                                  std::any_of(sections.begin(), sections.end(),
                                              [n](const TSection &sec) { return sec.Start == n; });
            EXPECT_FALSE(boundary) << "a whole shorter street of " << n << " bytes is refused";
            continue;
        }
        ASSERT_GE(n, sections.front().Start) << "loaded without its point table";
        // The whole street without the lists the cut took away: references into them are gone from both.
        std::unique_ptr<TStreetStructure> shorter = LoadBytes(full);
        for (const TSection &sec : sections)
            if (sec.Code >= 0 && sec.Start >= n)
                shorter->Lists(sec.Code).Clear();
        for (const TSection &sec : sections) {
            const std::vector<uint8_t> written = sec.Written(*part), want = sec.Written(*shorter);
            if (sec.End <= n) {
                EXPECT_EQ(written, want) << sec.Name << " changed by a cut at " << n;
            } else if (sec.Start >= n) {
                EXPECT_TRUE(written.empty()) << sec.Name << " read after a cut at " << n;
            } else {
                // The section the cut falls in: what was read writes as the section's own beginning.
                const std::size_t differ =
                    std::mismatch(written.begin(), written.end(), want.begin(), want.end()).first -
                    written.begin();
                // An item list agrees up to the cut, less the bytes of references the cut took away.
                const std::size_t dropped = sec.End - sec.Start - std::min(want.size(), sec.End - sec.Start);
                const bool whole =
                    sec.Code >= 0 ? differ + dropped >= n - sec.Start : differ == written.size();
                EXPECT_TRUE(!written.empty() && whole)
                    << sec.Name << " read in part when cut at " << n << " (" << n - sec.Start
                    << " bytes of the section; written " << written.size() << " bytes, first difference at "
                    << differ << ": \""
                    << std::string(written.begin() + std::ptrdiff_t(std::min(differ, written.size())),
                                   written.begin() + std::ptrdiff_t(std::min(differ + 24, written.size())))
                    << "\" for \""
                    << std::string(want.begin() + std::ptrdiff_t(std::min(differ, want.size())),
                                   want.begin() + std::ptrdiff_t(std::min(differ + 24, want.size())))
                    << "\"), before \""
                    << std::string(full.begin() + std::ptrdiff_t(n),
                                   full.begin() + std::ptrdiff_t(std::min(n + 8, full.size())))
                    << "\"";
            }
        }
        loadedWhole += std::any_of(sections.begin(), sections.end(),
                                   [n](const TSection &sec) { return sec.Start == n; });
        if (HasFailure())
            break;
    }
    EXPECT_EQ(loadedWhole, int(sections.size())) << "every cut between sections loads";
}

} // namespace
