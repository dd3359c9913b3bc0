#pragma once
// The document behind the CAD link: a DXF drawing chosen as the export template. It is read once (its
// layers, blocks, version, code page, handle seed and model space with dxflib and our own bounded scan of
// the group structure); entities added through the late-bound calls are kept, and WriteOutput writes
// "<template name>.export.dxf" beside the template: the template's bytes with $HANDSEED raised and every
// entity added since the link at the end of ENTITIES, and "<template name>.export.scr": the commands sent
// since the last write, as sent, which select the new entities when the script is run on that drawing in a
// CAD program. The template itself is never written.
//
// Templates: ASCII DXF 2000 or newer; names in UTF-8 (2007 and newer) or code page 1251 ("ANSI_1251"),
// "\U+XXXX" decoded, each with a code-page-1251 form. New entities are formatted by dxflib's writer:
// LWPOLYLINE (group 70 bit 128 when the line type is generated along the whole polyline) and INSERT (z 0,
// rotation in degrees), on their layer, owned by the model-space record, with handles from the handle seed
// on. Names go out as the drawing spells them.
#include "platform/cad/CadDocument.h"

#include <QByteArray>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Code page 1251 as the program reads it (its own table, passed down: the platform has none of its own).
struct TCp1251Codec {
    char32_t (*ToUnicode)(unsigned char byte);
    // The byte of the code point, -1 when there is none.
    int (*FromUnicode)(char32_t code);
};

class TDxfDocument;

class TDxfDocument : public ICadObject, public std::enable_shared_from_this<TDxfDocument> {
public:
    // Templates larger than this are refused.
    static constexpr std::size_t MaxTemplateSize = 256u << 20;

    // Reads the template; an ECadError whose text (Russian) names the file and the reason when it cannot be
    // linked.
    static std::shared_ptr<TDxfDocument> Open(const QString &path, const TCp1251Codec &codec);
    // The same on bytes already read; path names the template (and where the output goes).
    static std::shared_ptr<TDxfDocument> FromBytes(const QByteArray &bytes, const QString &path,
                                                   const TCp1251Codec &codec);
    ~TDxfDocument() override;

    TCadObject Document() { return shared_from_this(); }
    // "FullName" (the template's absolute path), "Layers", "Blocks", "ModelSpace"; "SendCommand" (string).
    TCadValue Get(const char *member) override;
    void Put(const char *member, const TCadValue &value) override;
    TCadValue Call(const char *member, const std::vector<TCadValue> &args) override;

    const QString &TemplatePath() const { return path_; }
    QString OutputPath() const;
    QString ScriptPath() const;
    // What the template says.
    const std::string &Version() const { return version_; }
    bool Utf8() const { return utf8_; }
    uint64_t HandleSeed() const { return seed_; }
    const QStringList &LayerNames() const { return layers_; }
    const QStringList &BlockNames() const { return blocks_; }

    // Entities added since the last write (or the link) and commands sent since then.
    int PendingCount() const;
    // Writes both files, each through a temporary file renamed over the old one; the pending entities and
    // commands then belong to the output. A failure is an ECadError and keeps the old file.
    void WriteOutput();
    // Drops the entities added and the commands sent since the last write.
    void DiscardPending();
    // The output as WriteOutput would write it.
    QByteArray OutputBytes();

private:
    friend class TDxfEntity;
    friend class TDxfModelSpace;
    struct TEntity;

    TDxfDocument() = default;
    void Read(const QByteArray &bytes, const TCp1251Codec &codec);
    // The drawing's spelling of the layer (block) of that name (any letter case); an ECadError without one.
    const std::string &LayerBytes(const QString &name) const;
    const std::string &BlockBytes(const QString &name) const;
    TCadObject AddEntity(TEntity entity);
    std::string Format(const TEntity &entity) const;
    std::string PendingText() const;
    QByteArray Output(const std::string &pending) const;

    QString path_;
    QByteArray template_;
    std::string eol_ = "\n";
    std::string version_;
    bool utf8_ = false;
    uint64_t seed_ = 0;
    std::size_t seedAt_ = 0, seedLength_ = 0, entitiesEnd_ = 0;
    std::string modelSpace_;
    QStringList layers_, blocks_;
    std::vector<std::string> layerBytes_, blockBytes_;
    std::vector<std::shared_ptr<TEntity>> entities_;
    std::size_t committed_ = 0;
    std::string committedText_;
    std::vector<QString> commands_;
};
