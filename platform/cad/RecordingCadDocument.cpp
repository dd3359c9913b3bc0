/*
 * Stands in for a CAD document by logging every property read, property write and method call made
 * through its objects as one text line in Log. It answers with values taken from its own FullName,
 * Layers and Blocks. All objects share the owning TRecordingCadDocument, whose Record can throw on
 * cue and whose counter numbers the entities that model space adds. The caller creates objects by
 * walking from the document to its collections, items and entities, and names such as "Layers[2]"
 * or "Entity3" identify them in the log.
 */
#include "platform/cad/RecordingCadDocument.h"

#include <charconv>

// One object of the recording document: the document itself, a collection, an item of one, model space
// or an entity, told apart by its name.
class TRecordingObject : public ICadObject {
public:
    TRecordingObject(TRecordingCadDocument &owner, std::string name)
        : owner_(owner), name_(std::move(name)) {}

    TCadValue Get(const char *member) override {
        const std::string m = member;
        // The access is logged before it is answered, so reads that then throw still appear in
        // Log.
        owner_.Record(name_, m, name_ + "." + m);
        if (name_ == "Document") {
            if (m == "FullName")
                return owner_.FullName;
            if (m == "Layers" || m == "Blocks" || m == "ModelSpace")
                return Child(m);
        }
        if ((name_ == "Layers" || name_ == "Blocks") && m == "Count")
            return int32_t(Names().size());
        // Only items made by Item have an index, and Item has already range-checked it against the
        // same collection.
        if (m == "Name" && index_ >= 0)
            return Parent().at(index_);
        // The handle comes from the entity's number: "Entity1" gives 0x101, written "101", and
        // "Entity26" gives 0x11A, written "11A".
        if (m == "Handle" && name_.starts_with("Entity"))
            return QString::number(0x100 + std::stoi(name_.substr(6)), 16).toUpper();
        throw ECadError("recording: " + name_ + " has no property " + m);
    }

    void Put(const char *member, const TCadValue &value) override {
        owner_.Record(name_, member, name_ + "." + member + " := " + TRecordingCadDocument::Show(value));
    }

    TCadValue Call(const char *member, const std::vector<TCadValue> &args) override {
        const std::string m = member;
        std::string call = name_ + "." + m + "(";
        for (std::size_t i = 0; i < args.size(); ++i)
            call += (i ? ", " : "") + TRecordingCadDocument::Show(args[i]);
        owner_.Record(name_, m, call + ")");
        if ((name_ == "Layers" || name_ == "Blocks") && m == "Item") {
            const int32_t i = CadIntOf(args.at(0), "Item");
            // The index must fall within the collection's current names: with three layers, 3 and
            // -1 both throw.
            if (i < 0 || i >= Names().size())
                throw ECadError("recording: no item " + std::to_string(i));
            auto item = std::make_shared<TRecordingObject>(owner_, name_ + "[" + std::to_string(i) + "]");
            item->index_ = i;
            item->collection_ = name_;
            return TCadObject(item);
        }
        // Each added entity takes the next number from the owner's shared counter, so numbers run
        // from Entity1 across every model space object.
        if (name_ == "ModelSpace" && (m == "AddLightWeightPolyline" || m == "InsertBlock"))
            return Child("Entity" + std::to_string(++owner_.entities_));
        if (name_ == "Document" && m == "SendCommand")
            return {};
        throw ECadError("recording: " + name_ + " has no method " + m);
    }

private:
    TCadObject Child(const std::string &name) { return std::make_shared<TRecordingObject>(owner_, name); }
    const QStringList &Names() const { return name_ == "Layers" ? owner_.Layers : owner_.Blocks; }
    // Items read the collection they were taken from, while collections read their own names.
    const QStringList &Parent() const { return collection_ == "Layers" ? owner_.Layers : owner_.Blocks; }

    TRecordingCadDocument &owner_;
    std::string name_;
    int index_ = -1;
    std::string collection_;
};

TRecordingCadDocument::TRecordingCadDocument()
    : document_(std::make_shared<TRecordingObject>(*this, "Document")) {}

// Failure cues count calls per member name across all objects. With failAt_ holding 2 for "Item",
// the second Item call anywhere is logged and then throws, and later calls pass.
void TRecordingCadDocument::Record(const std::string &, const std::string &member, const std::string &call) {
    Log.push_back(call);
    const auto fail = failAt_.find(member);
    if (fail != failAt_.end() && ++seen_[member] == fail->second)
        throw ECadError("recording: " + member + " failed on cue");
}

// Renders a value with its type suffix: 1.5 becomes "1.5:double", {0, 2.5} becomes
// "[0,2.5]:doubles" and any object becomes "object".
std::string TRecordingCadDocument::Show(const TCadValue &value) {
    auto number = [](double v) {
        char buf[32];
        // Without a format argument, std::to_chars writes the shortest text that reads back as the
        // same double, and 32 characters hold any such text.
        const auto r = std::to_chars(buf, buf + sizeof buf, v);
        return std::string(buf, r.ptr);
    };
    struct TShow {
        // The visitor keeps a reference to the lambda so that single doubles and vector elements
        // format alike.
        decltype(number) &Number;
        std::string operator()(std::monostate) const { return "empty"; }
        std::string operator()(int32_t v) const { return std::to_string(v) + ":integer"; }
        std::string operator()(double v) const { return Number(v) + ":double"; }
        std::string operator()(uint8_t v) const { return std::to_string(v) + ":byte"; }
        std::string operator()(bool v) const { return std::string(v ? "true" : "false") + ":boolean"; }
        std::string operator()(const QString &v) const { return v.toStdString() + ":string"; }
        std::string operator()(const std::vector<double> &v) const {
            std::string s = "[";
            for (std::size_t i = 0; i < v.size(); ++i)
                s += (i ? "," : "") + Number(v[i]);
            return s + "]:doubles";
        }
        std::string operator()(const TCadObject &) const { return "object"; }
    };
    return std::visit(TShow{number}, value);
}
