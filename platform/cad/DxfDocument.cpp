/*
 * Makes a text DXF drawing, used as a template, act as a CAD document that takes new polylines and
 * block references in model space. Read scans the bytes once and records where the handle seed and
 * the end of ENTITIES lie, the model space record's handle and the largest handle in use. It also
 * builds a reduced drawing from the header, the layer table and the block heads, which dxflib
 * parses for the version and for layer and block names. New entities take handles counted up from
 * the seed. Output splices the raised seed and the formatted entities into the template's bytes.
 * WriteOutput writes the drawing and the command script and counts the entities as committed;
 * DiscardPending drops those not yet written.
 */
#include "platform/cad/DxfDocument.h"

#include <dxflib/dl_creationadapter.h>
#include <dxflib/dl_dxf.h>
#include <dxflib/dl_writer_ascii.h>

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>
#include <sstream>
#include <string_view>

namespace {

// dxflib reads lines into buffers of this size; longer lines are refused before it sees them.
constexpr std::size_t MaxLine = 1023;
// Handles go out through dxflib's writer as ints.
constexpr uint64_t MaxHandle = 0x7FFFFFFF;

// Every refusal of a template is an ECadError that names the file and the reason.
[[noreturn]] void Refuse(const QString &path, const std::string &reason) {
    throw ECadError("Файл «" + path.toStdString() + "» не может служить заготовкой: " + reason);
}

// Only spaces and tabs are trimmed.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// At most 16 digits, so any accepted value fits in 64 bits, and the whole trimmed text must be
// digits: "1A" gives 26, while "1G" and "0x1A" fail.
bool ParseHex(std::string_view s, uint64_t &out) {
    s = Trim(s);
    if (s.empty() || s.size() > 16)
        return false;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), out, 16);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// Compares case-insensitively, byte by byte, and needs equal lengths.
bool SameAscii(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// One group of the drawing: its code and value, and where the code line and the value start.
struct TGroup {
    int Code = 0;
    std::string_view Value;
    // Byte offsets into the template: CodeAt is where the code line starts, ValueAt where the
    // value line starts.
    std::size_t CodeAt = 0, ValueAt = 0;
};

// The drawing's groups one by one: every line ends in LF (a CR before it is dropped), every code is a
// number 0 .. 1071 and no line is longer than dxflib reads. Anything else is refused, so that what reaches
// dxflib is well formed.
class TGroupScan {
public:
    TGroupScan(std::string_view bytes, const QString &path) : Bytes_(bytes), Path_(path) {}

    // Gives false only when the bytes end exactly between two groups. A code line with no value
    // line after it is refused. For "  0\r\nSECTION\r\n" the code is 0 and the value SECTION.
    bool Next(TGroup &g) {
        if (At_ >= Bytes_.size())
            return false;
        g.CodeAt = At_;
        const std::string_view code = Trim(Line("код группы"));
        g.ValueAt = At_;
        if (At_ >= Bytes_.size())
            Fail("за кодом группы нет значения");
        g.Value = Line("значение");
        int c = -1;
        const auto r = std::from_chars(code.data(), code.data() + code.size(), c);
        if (code.empty() || r.ec != std::errc() || r.ptr != code.data() + code.size() || c < 0 || c > 1071)
            Fail("не код группы: «" + std::string(code.substr(0, 40)) + "»");
        g.Code = c;
        ++Groups_;
        return true;
    }
    int LineNumber() const { return Lines_; }
    [[noreturn]] void Fail(const std::string &what) const {
        Refuse(Path_, "строка " + std::to_string(Lines_) + ": " + what);
    }
    bool CrLf() const { return CrLf_; }

private:
    // The line ending is judged by the first line alone. Lines_ counts the lines read so far, so a
    // failure names the last line read.
    std::string_view Line(const char *what) {
        const std::size_t end = Bytes_.find('\n', At_);
        if (end == std::string_view::npos)
            Fail(std::string("строка без конца (") + what + ")");
        std::string_view line = Bytes_.substr(At_, end - At_);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
            if (Lines_ == 0)
                CrLf_ = true;
        }
        ++Lines_;
        if (line.size() > MaxLine)
            Fail("строка длиннее " + std::to_string(MaxLine) + " байт");
        At_ = end + 1;
        return line;
    }

    std::string_view Bytes_;
    const QString &Path_;
    std::size_t At_ = 0;
    int Lines_ = 0;
    int Groups_ = 0;
    bool CrLf_ = false;
};

// What dxflib tells of the reduced drawing (settings, layers, blocks), names as the drawing spells them.
class TNameCollector : public DL_CreationAdapter {
public:
    void addLayer(const DL_LayerData &data) override { Layers.push_back(data.name); }
    void addBlock(const DL_BlockData &data) override {
        // Names beginning with '*', *Model_Space among them, are never offered as blocks.
        if (!data.name.starts_with('*'))
            Blocks.push_back(data.name);
    }
    void setVariableString(const std::string &key, const std::string &value, int) override {
        if (key == "$ACADVER")
            Version = value;
        else if (key == "$DWGCODEPAGE")
            CodePage = value;
        else if (key == "$HANDSEED")
            Seed = value;
    }
    std::vector<std::string> Layers, Blocks;
    std::string Version, CodePage, Seed;
};

// The groups of a drawing's header, its layer table and the heads and ends of its block definitions as a
// drawing of their own: all that is asked of dxflib, which then never sees an entity's data.
class TReducedDrawing {
public:
    // Codes are written without padding, and every line ends in LF whatever the template uses.
    void Add(const TGroup &g) {
        Text_ += std::to_string(g.Code);
        Text_ += '\n';
        Text_.append(g.Value);
        Text_ += '\n';
    }
    void Add(int code, std::string_view value) { Add(TGroup{code, value, 0, 0}); }
    std::string &Text() { return Text_; }

private:
    std::string Text_;
};

// dxflib's writer over memory: it chooses the groups of an entity, we put them in the buffer (numbers with
// the shortest text that reads back the same, whatever the locale) and add the owner after the handle.
class TMemoryWriter : public DL_WriterA {
public:
    TMemoryWriter(std::string &out, const std::string &eol, const std::string &owner)
        : DL_WriterA("", DL_Codes::AC1015), Out_(out), Eol_(eol), Owner_(owner) {}

    // The handle goes into the writer's own handle member, from which dxflib writes the entity's
    // handle.
    void SetHandle(uint64_t h) { m_handle = static_cast<unsigned long>(h); }

    // to_chars gives the shortest text that reads back the same value: 3 becomes "3.0", 0.5 stays
    // "0.5", and a value with an exponent keeps it.
    void dxfReal(int gc, double value) const override {
        char buf[40];
        const auto r = std::to_chars(buf, buf + sizeof buf, value);
        std::string text(buf, r.ptr);
        // Whole numbers keep a point, as DXF readers expect of a real.
        if (text.find_first_of(".e") == std::string::npos)
            text += ".0";
        Put(gc, text);
    }
    void dxfInt(int gc, int value) const override { Put(gc, std::to_string(value)); }
    // Handles come out in upper case. Each handle group 5 is followed by the owner group 330, the
    // model space record's handle.
    void dxfHex(int gc, int value) const override {
        char buf[20];
        const auto r = std::to_chars(buf, buf + sizeof buf, static_cast<unsigned>(value), 16);
        std::string text(buf, r.ptr);
        std::transform(text.begin(), text.end(), text.begin(), [](char c) { return char(std::toupper(c)); });
        Put(gc, text);
        if (gc == 5)
            Put(330, Owner_);
    }
    void dxfString(int gc, const char *value) const override { Put(gc, value); }
    void dxfString(int gc, const std::string &value) const override { Put(gc, value); }

private:
    // Codes are right-aligned in three characters: 5 becomes "  5" and 330 stays "330". Lines end
    // with the template's own ending.
    void Put(int gc, std::string_view value) const {
        std::string code = std::to_string(gc);
        if (code.size() < 3)
            code.insert(0, 3 - code.size(), ' ');
        Out_ += code;
        Out_ += Eol_;
        Out_.append(value);
        Out_ += Eol_;
    }

    std::string &Out_;
    const std::string &Eol_;
    const std::string &Owner_;
};

// Upper-case hex without a prefix: 255 gives "FF".
QString HandleText(uint64_t h) {
    return QString::number(h, 16).toUpper();
}

bool AllFinite(const std::vector<double> &v) {
    return std::all_of(v.begin(), v.end(), [](double d) { return std::isfinite(d); });
}

} // namespace

// ---- Entities and the objects of the document

struct TDxfDocument::TEntity {
    enum TKind { Polyline, Insert } Kind = Polyline;
    uint64_t Handle = 0;
    std::string Layer = "0";
    // 256 is the DXF colour that takes the layer's colour.
    int Color = 256;
    bool LineTypeGeneration = false;
    std::vector<double> Coordinates; // polyline: x0, y0, x1, y1, ...; insert: x, y
    std::string Block;
    double Scale[3] = {1, 1, 1};
    double Rotation = 0; // radians
};

namespace {

// Layers or Blocks: Count and Item (i); an item: Name.
class TDxfNames : public ICadObject {
public:
    // One class serves both roles. With a null Item_ it is the collection, with Count and Item(i);
    // with a name it is one item, with Name only.
    TDxfNames(QStringList names, QString item = {}) : Names_(std::move(names)), Item_(std::move(item)) {}
    TCadValue Get(const char *member) override {
        const std::string_view m = member;
        if (m == "Count" && Item_.isNull())
            return int32_t(Names_.size());
        if (m == "Name" && !Item_.isNull())
            return Item_;
        throw ECadError(std::string("DXF: no property ") + member);
    }
    void Put(const char *member, const TCadValue &) override {
        throw ECadError(std::string("DXF: property ") + member + " is read-only");
    }
    TCadValue Call(const char *member, const std::vector<TCadValue> &args) override {
        if (std::string_view(member) != "Item" || !Item_.isNull() || args.size() != 1)
            throw ECadError(std::string("DXF: no method ") + member);
        // The index must be an int32 within 0 .. Count-1, or an ECadError follows.
        const int32_t i = CadIntOf(args[0], "Item");
        if (i < 0 || i >= Names_.size())
            throw ECadError("DXF: Item " + std::to_string(i) + " out of range");
        return TCadObject(std::make_shared<TDxfNames>(QStringList{}, Names_[i]));
    }

private:
    QStringList Names_;
    QString Item_;
};

} // namespace

class TDxfEntity : public ICadObject {
public:
    TDxfEntity(std::weak_ptr<TDxfDocument> doc, std::shared_ptr<TDxfDocument::TEntity> e)
        : Doc_(std::move(doc)), E_(std::move(e)) {}
    TCadValue Get(const char *member) override {
        const std::string_view m = member;
        if (m == "Handle")
            return HandleText(E_->Handle);
        throw ECadError(std::string("DXF: no property ") + member);
    }
    // A layer name is turned into the drawing's own bytes, so a layer the drawing lacks is
    // refused. Colours are 0 .. 256. Line type generation applies to polylines only and takes a
    // Boolean only.
    void Put(const char *member, const TCadValue &value) override {
        const std::string_view m = member;
        if (m == "Layer") {
            E_->Layer = Doc()->LayerBytes(CadStringOf(value, member));
        } else if (m == "color" || m == "Color") {
            const int32_t c = CadIntOf(value, member);
            if (c < 0 || c > 256)
                throw ECadError("DXF: colour " + std::to_string(c) + " out of range");
            E_->Color = c;
        } else if (m == "lineTypeGeneration" && E_->Kind == TDxfDocument::TEntity::Polyline) {
            const bool *on = std::get_if<bool>(&value);
            if (!on)
                throw ECadError("DXF: lineTypeGeneration: a Boolean expected");
            E_->LineTypeGeneration = *on;
        } else {
            throw ECadError(std::string("DXF: no property ") + member);
        }
    }
    TCadValue Call(const char *member, const std::vector<TCadValue> &) override {
        throw ECadError(std::string("DXF: no method ") + member);
    }

private:
    // Entities hold their document weakly; once the document is gone, writing a layer is refused.
    std::shared_ptr<TDxfDocument> Doc() const {
        auto d = Doc_.lock();
        if (!d)
            throw ECadError("DXF: the document is closed");
        return d;
    }
    std::weak_ptr<TDxfDocument> Doc_;
    std::shared_ptr<TDxfDocument::TEntity> E_;
};

class TDxfModelSpace : public ICadObject {
public:
    explicit TDxfModelSpace(std::weak_ptr<TDxfDocument> doc) : Doc_(std::move(doc)) {}
    TCadValue Get(const char *member) override { throw ECadError(std::string("DXF: no property ") + member); }
    void Put(const char *member, const TCadValue &) override {
        throw ECadError(std::string("DXF: no property ") + member);
    }
    // A polyline needs an even count of at least four numbers, that is two x, y pairs or more.
    // InsertBlock reads args[2..4] as scales and args[5] as the rotation, takes x and y of the
    // point and drops z. Non-finite coordinates are refused before the entity is added.
    TCadValue Call(const char *member, const std::vector<TCadValue> &args) override {
        auto doc = Doc_.lock();
        if (!doc)
            throw ECadError("DXF: the document is closed");
        const std::string_view m = member;
        TDxfDocument::TEntity e;
        if (m == "AddLightWeightPolyline" && args.size() == 1) {
            const auto *v = std::get_if<std::vector<double>>(&args[0]);
            if (!v || v->size() < 4 || v->size() % 2 != 0)
                throw ECadError("DXF: AddLightWeightPolyline: two points or more expected");
            e.Coordinates = *v;
        } else if (m == "InsertBlock" && args.size() == 7) {
            const auto *p = std::get_if<std::vector<double>>(&args[0]);
            if (!p || p->size() != 3)
                throw ECadError("DXF: InsertBlock: a point expected");
            e.Kind = TDxfDocument::TEntity::Insert;
            e.Coordinates = {(*p)[0], (*p)[1]};
            e.Block = doc->BlockBytes(CadStringOf(args[1], member));
            for (int k = 0; k < 3; ++k) {
                const double *s = std::get_if<double>(&args[1 + 1 + k]);
                if (!s || !std::isfinite(*s))
                    throw ECadError("DXF: InsertBlock: a scale expected");
                e.Scale[k] = *s;
            }
            const double *r = std::get_if<double>(&args[5]);
            if (!r || !std::isfinite(*r))
                throw ECadError("DXF: InsertBlock: a rotation expected");
            e.Rotation = *r;
        } else {
            throw ECadError(std::string("DXF: no method ") + member);
        }
        if (!AllFinite(e.Coordinates))
            throw ECadError(std::string("DXF: ") + member + ": a coordinate is not a number");
        return doc->AddEntity(std::move(e));
    }

private:
    std::weak_ptr<TDxfDocument> Doc_;
};

// ---- The document

TDxfDocument::~TDxfDocument() = default;

// The size is checked before anything is read, so an oversized file is never loaded into memory.
std::shared_ptr<TDxfDocument> TDxfDocument::Open(const QString &path, const TCp1251Codec &codec) {
    QFile file(path);
    if (!file.exists())
        Refuse(path, "файла нет");
    if (file.size() > qint64(MaxTemplateSize))
        Refuse(path, "файл больше 256 МБ");
    if (!file.open(QIODevice::ReadOnly))
        Refuse(path, "файл не читается");
    return FromBytes(file.readAll(), path, codec);
}

std::shared_ptr<TDxfDocument> TDxfDocument::FromBytes(const QByteArray &bytes, const QString &path,
                                                      const TCp1251Codec &codec) {
    // The document must live in a shared_ptr, because model space and its entities reach it
    // through weak_from_this.
    std::shared_ptr<TDxfDocument> doc(new TDxfDocument);
    doc->path_ = QFileInfo(path).absoluteFilePath();
    doc->Read(bytes, codec);
    return doc;
}

void TDxfDocument::Read(const QByteArray &bytes, const TCp1251Codec &codec) {
    if (std::size_t(bytes.size()) > MaxTemplateSize)
        Refuse(path_, "файл больше 256 МБ");
    if (bytes.startsWith("AutoCAD Binary DXF"))
        Refuse(path_, "двоичный DXF (нужен текстовый)");
    // template_ keeps the bytes; the scan's views and every offset recorded below point into this
    // copy.
    template_ = bytes;
    const std::string_view text(template_.constData(), std::size_t(template_.size()));

    // Our own pass: the structure, the places the output changes, the handles in use; and the reduced
    // drawing that dxflib reads.
    TGroupScan scan(text, path_);
    TReducedDrawing reduced;
    std::string section, entity, pendingVariable, recordName, recordHandle, table;
    bool inLayerTable = false, inBlockHead = false, seedFound = false, entitiesFound = false;
    uint64_t maxHandle = 0;
    // Runs before each new record replaces the last one. A finished BLOCK_RECORD whose name is
    // *Model_Space in any case gives the owner handle for new entities.
    auto endRecord = [&] {
        if (table == "BLOCK_RECORD" && entity == "BLOCK_RECORD" && SameAscii(recordName, "*Model_Space"))
            modelSpace_ = recordHandle;
        recordName.clear();
        recordHandle.clear();
    };
    TGroup g;
    while (scan.Next(g)) {
        if (g.Code == 0) {
            endRecord();
            entity = std::string(g.Value);
            inBlockHead = section == "BLOCKS" && (entity == "BLOCK" || entity == "ENDBLK");
            if (entity == "ENDSEC") {
                if (section == "ENTITIES") {
                    // The new entities go to the end of the one ENTITIES section.
                    if (entitiesFound)
                        scan.Fail("второй раздел ENTITIES");
                    // The offset is that of the ENDSEC code line, so new entities go in just
                    // before it.
                    entitiesEnd_ = g.CodeAt;
                    entitiesFound = true;
                }
                if (section == "HEADER" || section == "BLOCKS")
                    reduced.Add(0, "ENDSEC");
                if (section == "TABLES")
                    reduced.Add(0, "ENDSEC");
                section.clear();
                continue;
            }
            // Table heads reach the reduced drawing only for LAYER, when the group 2 that names
            // the table is read; only the LAYER table's end is passed on.
            if (entity == "TABLE" || entity == "ENDTAB") {
                if (entity == "ENDTAB") {
                    if (inLayerTable)
                        reduced.Add(0, "ENDTAB");
                    inLayerTable = false;
                    table.clear();
                }
                continue;
            }
            if (entity == "SECTION") {
                // "?" marks a section whose name, the next group 2, has not been read yet.
                section = "?";
                continue;
            }
            if (entity == "EOF")
                break;
        }
        if (g.Code == 2 && section == "?") {
            section = std::string(g.Value);
            if (section == "HEADER" || section == "TABLES" || section == "BLOCKS") {
                reduced.Add(0, "SECTION");
                reduced.Add(2, section);
            }
            continue;
        }
        if (g.Code == 2 && entity == "TABLE" && section == "TABLES") {
            table = std::string(g.Value);
            inLayerTable = table == "LAYER";
            if (inLayerTable) {
                reduced.Add(0, "TABLE");
                reduced.Add(2, "LAYER");
            }
            continue;
        }
        // Every header group goes to the reduced drawing so that dxflib sees the settings; the
        // seed's value line is recorded for the splice.
        if (section == "HEADER") {
            if (g.Code == 9) {
                pendingVariable = std::string(g.Value);
            } else if (pendingVariable == "$HANDSEED" && g.Code == 5) {
                // The output raises one seed: a second one would be left as it was.
                if (seedFound)
                    scan.Fail("$HANDSEED задан дважды");
                seedAt_ = g.ValueAt;
                seedLength_ = g.Value.size();
                seedFound = ParseHex(g.Value, seed_);
                if (!seedFound)
                    scan.Fail("$HANDSEED не шестнадцатеричное число");
            } else if (pendingVariable == "$ACADVER" && g.Code == 1) {
                version_ = std::string(Trim(g.Value));
            }
            reduced.Add(g);
            continue;
        }
        // Outside the header, groups 5 and 105 carry handles; each must be hex, and the largest
        // one sets the floor for the seed.
        if (g.Code == 5 || g.Code == 105) {
            uint64_t h = 0;
            if (!ParseHex(g.Value, h))
                scan.Fail("метка объекта не шестнадцатеричное число");
            maxHandle = std::max(maxHandle, h);
            if (g.Code == 5)
                recordHandle = std::string(Trim(g.Value));
        }
        if (g.Code == 2)
            recordName = std::string(g.Value);
        // Only layer records and the BLOCK and ENDBLK records reach dxflib.
        if ((inLayerTable && section == "TABLES" && entity == "LAYER") || inBlockHead)
            reduced.Add(g);
    }
    endRecord();
    reduced.Add(0, "EOF");
    // New lines follow the template's ending, judged by its first line.
    eol_ = scan.CrLf() ? "\r\n" : "\n";

    // dxflib's own reading of the reduced drawing.
    TNameCollector names;
    {
        std::istringstream in(reduced.Text());
        DL_Dxf dxf;
        if (!dxf.in(in, &names))
            Refuse(path_, "dxflib не читает файл");
    }
    // The version dxflib reports must match the one the scan found.
    if (version_.empty() || names.Version != version_)
        Refuse(path_, "нет $ACADVER");
    int release = 0;
    // The version must be "AC" and four digits, at least 1015: AC1015 passes and AC1009 is
    // refused. From 1021 on, names are UTF-8; before that the code page must be ANSI_1251.
    if (version_.size() != 6 || !version_.starts_with("AC") ||
        std::from_chars(version_.data() + 2, version_.data() + 6, release).ec != std::errc() ||
        release < 1015)
        Refuse(path_, "версия " + version_ + " старше DXF 2000");
    utf8_ = release >= 1021;
    if (!utf8_ && !SameAscii(Trim(names.CodePage), "ANSI_1251"))
        Refuse(path_, "кодовая страница «" + names.CodePage + "» (нужна ANSI_1251 или DXF 2007 и новее)");
    if (!seedFound)
        Refuse(path_, "нет $HANDSEED");
    if (modelSpace_.empty())
        Refuse(path_, "нет записи пространства модели");
    if (!entitiesFound)
        Refuse(path_, "нет раздела ENTITIES");
    // The output is spliced at the seed and then at the end of the entities, in that order.
    if (seedAt_ > entitiesEnd_)
        Refuse(path_, "$HANDSEED стоит после раздела ENTITIES");
    // A seed at or below a handle in use (a faulty drawing) would give out that handle again.
    seed_ = std::max(seed_, maxHandle + 1);
    // The seed must stay within half the handle limit, 0x3FFFFFFF. For example, a seed of 20 with
    // handle 2F in use is raised to 30.
    if (seed_ > MaxHandle / 2)
        Refuse(path_, "метки объектов слишком велики");

    auto decode = [&](const std::string &raw) {
        std::u32string code;
        const auto *b = reinterpret_cast<const unsigned char *>(raw.data());
        for (std::size_t i = 0; i < raw.size();) {
            char32_t c = 0;
            // Without UTF-8 each byte goes through the 1251 codec. With UTF-8 the lead byte gives
            // the length from 1 to 4, and every following byte must be 10xxxxxx.
            if (!utf8_) {
                c = codec.ToUnicode(b[i++]);
            } else {
                const unsigned char lead = b[i];
                const int n = lead < 0x80         ? 1
                              : (lead >> 5) == 6  ? 2
                              : (lead >> 4) == 14 ? 3
                              : (lead >> 3) == 30 ? 4
                                                  : 0;
                if (n == 0 || i + n > raw.size())
                    Refuse(path_, "имя не в UTF-8");
                c = n == 1 ? lead : lead & (0x7F >> n);
                for (int k = 1; k < n; ++k) {
                    if ((b[i + k] & 0xC0) != 0x80)
                        Refuse(path_, "имя не в UTF-8");
                    c = (c << 6) | (b[i + k] & 0x3F);
                }
                i += std::size_t(n);
            }
            code.push_back(c);
        }
        // "\U+XXXX" stands for a character the drawing's code page lacks.
        std::u32string out;
        for (std::size_t i = 0; i < code.size(); ++i) {
            uint64_t v = 0;
            if (i + 7 <= code.size() && code[i] == U'\\' && (code[i + 1] == U'U' || code[i + 1] == U'u') &&
                code[i + 2] == U'+') {
                std::string hex;
                for (int k = 3; k < 7; ++k)
                    hex += code[i + k] < 128 ? char(code[i + k]) : '?';
                if (ParseHex(hex, v)) {
                    out.push_back(char32_t(v));
                    i += 6;
                    continue;
                }
            }
            out.push_back(code[i]);
        }
        // Every name must have a form in code page 1251, even in a UTF-8 drawing.
        for (char32_t c : out)
            if (codec.FromUnicode(c) < 0)
                Refuse(path_, "в имени «" +
                                  QString::fromUcs4(out.data(), qsizetype(out.size())).toStdString() +
                                  "» есть знак без формы в кодовой странице 1251");
        return QString::fromUcs4(out.data(), qsizetype(out.size()));
    };
    // Each decoded name sits at the same index as its raw bytes, which the output uses.
    for (const std::string &raw : names.Layers) {
        layers_.append(decode(raw));
        layerBytes_.push_back(raw);
    }
    for (const std::string &raw : names.Blocks) {
        blocks_.append(decode(raw));
        blockBytes_.push_back(raw);
    }
}

// The output goes next to the template, with only the last suffix replaced: "a.b.dxf" gives
// "a.b.export.dxf".
QString TDxfDocument::OutputPath() const {
    const QFileInfo info(path_);
    return info.absolutePath() + "/" + info.completeBaseName() + ".export.dxf";
}

QString TDxfDocument::ScriptPath() const {
    const QFileInfo info(path_);
    return info.absolutePath() + "/" + info.completeBaseName() + ".export.scr";
}

namespace {
const std::string &FindName(const QStringList &names, const std::vector<std::string> &bytes,
                            const QString &name, const char *what) {
    // An exact match is tried first, then one that ignores case; the first match wins. The
    // drawing's raw bytes for that name are returned.
    for (int pass = 0; pass < 2; ++pass)
        for (qsizetype i = 0; i < names.size(); ++i)
            if (names[i].compare(name, pass == 0 ? Qt::CaseSensitive : Qt::CaseInsensitive) == 0)
                return bytes[std::size_t(i)];
    throw ECadError(std::string("В чертеже нет ") + what + " «" + name.toStdString() + "»");
}
} // namespace

const std::string &TDxfDocument::LayerBytes(const QString &name) const {
    return FindName(layers_, layerBytes_, name, "слоя");
}

const std::string &TDxfDocument::BlockBytes(const QString &name) const {
    return FindName(blocks_, blockBytes_, name, "блока");
}

TCadValue TDxfDocument::Get(const char *member) {
    const std::string_view m = member;
    if (m == "FullName")
        return path_;
    // Each read makes a fresh snapshot of the names.
    if (m == "Layers")
        return TCadObject(std::make_shared<TDxfNames>(layers_));
    if (m == "Blocks")
        return TCadObject(std::make_shared<TDxfNames>(blocks_));
    if (m == "ModelSpace")
        return TCadObject(std::make_shared<TDxfModelSpace>(weak_from_this()));
    throw ECadError(std::string("DXF: no property ") + member);
}

void TDxfDocument::Put(const char *member, const TCadValue &) {
    throw ECadError(std::string("DXF: no property ") + member);
}

TCadValue TDxfDocument::Call(const char *member, const std::vector<TCadValue> &args) {
    if (std::string_view(member) == "SendCommand" && args.size() == 1) {
        // The commands are only collected. WriteOutput joins them as they are, without separators,
        // into the script.
        commands_.push_back(CadStringOf(args[0], member));
        return {};
    }
    throw ECadError(std::string("DXF: no method ") + member);
}

TCadObject TDxfDocument::AddEntity(TEntity entity) {
    // Handles run on from the seed, counting committed entities too: with seed 0x30 and two
    // entities already, the next one gets 0x32.
    const uint64_t next = seed_ + entities_.size();
    if (next >= MaxHandle)
        throw ECadError("DXF: handles exhausted");
    entity.Handle = next;
    auto e = std::make_shared<TEntity>(std::move(entity));
    entities_.push_back(e);
    return std::make_shared<TDxfEntity>(weak_from_this(), e);
}

std::string TDxfDocument::Format(const TEntity &e) const {
    std::string out;
    TMemoryWriter writer(out, eol_, modelSpace_);
    writer.SetHandle(e.Handle);
    DL_Dxf dxf;
    // Entities take the layer, the colour and the BYLAYER line type, with width -1 and line type
    // scale 1.
    const DL_Attributes attributes(e.Layer, e.Color, -1, "BYLAYER", 1.0);
    if (e.Kind == TEntity::Polyline) {
        const int n = int(e.Coordinates.size() / 2);
        // Flag 128 turns on line type generation; vertices are written with z 0.
        dxf.writePolyline(writer, DL_PolylineData(n, 0, 0, e.LineTypeGeneration ? 128 : 0), attributes);
        for (int i = 0; i < n; ++i)
            dxf.writeVertex(writer, DL_VertexData(e.Coordinates[2 * i], e.Coordinates[2 * i + 1], 0, 0));
        dxf.writePolylineEnd(writer);
    } else {
        // Rotations are kept in radians and written in degrees: pi/2 becomes 90.
        const double degrees = e.Rotation * 180 / std::numbers::pi;
        dxf.writeInsert(writer,
                        DL_InsertData(e.Block, e.Coordinates[0], e.Coordinates[1], 0, e.Scale[0], e.Scale[1],
                                      e.Scale[2], degrees, 1, 1, 0, 0),
                        attributes);
    }
    return out;
}

int TDxfDocument::PendingCount() const {
    return int(entities_.size() - committed_);
}

std::string TDxfDocument::PendingText() const {
    std::string text;
    for (std::size_t i = committed_; i < entities_.size(); ++i)
        text += Format(*entities_[i]);
    return text;
}

QByteArray TDxfDocument::OutputBytes() {
    return Output(PendingText());
}

// Template up to the seed value, then the next free handle as the new seed. Then the template up
// to the ENTITIES' ENDSEC, the committed and pending entities, and the rest. Read ensures that the
// seed comes before the ENDSEC. With seed 30 and two entities, the seed written is 32.
QByteArray TDxfDocument::Output(const std::string &pending) const {
    const uint64_t seed = seed_ + entities_.size();
    QByteArray out;
    out.reserve(template_.size() + qsizetype(committedText_.size() + pending.size()) + 16);
    out.append(template_.constData(), qsizetype(seedAt_));
    out.append(HandleText(seed).toLatin1());
    out.append(template_.constData() + seedAt_ + seedLength_,
               qsizetype(entitiesEnd_ - seedAt_ - seedLength_));
    out.append(committedText_.data(), qsizetype(committedText_.size()));
    out.append(pending.data(), qsizetype(pending.size()));
    out.append(template_.constData() + entitiesEnd_, template_.size() - qsizetype(entitiesEnd_));
    return out;
}

void TDxfDocument::WriteOutput() {
    QByteArray script;
    for (const QString &command : commands_)
        script += command.toUtf8();
    // Both files are written in full before either takes the place of the old one.
    QSaveFile dxf(OutputPath()), scr(ScriptPath());
    auto fail = [](const QSaveFile &file) {
        throw ECadError("Не удалось записать файл «" + file.fileName().toStdString() +
                        "»: " + file.errorString().toStdString());
    };
    const std::string pending = PendingText();
    const QByteArray bytes = Output(pending);
    if (!dxf.open(QIODevice::WriteOnly) || dxf.write(bytes) != bytes.size())
        fail(dxf);
    if (!scr.open(QIODevice::WriteOnly) || scr.write(script) != script.size())
        fail(scr);
    if (!dxf.commit())
        fail(dxf);
    if (!scr.commit())
        fail(scr);
    // Committed text stays in every later output. The script holds only commands sent since the
    // last write.
    committedText_ += pending;
    committed_ = entities_.size();
    commands_.clear();
}

void TDxfDocument::DiscardPending() {
    // Dropped entities free their handles for the next AddEntity. Entity objects handed out
    // earlier still exist, but they are no longer written.
    entities_.resize(committed_);
    commands_.clear();
}
