#pragma once
// A CAD document for tests: every call on it or on the objects it hands out is written to its log, one
// line a call, as "<object>.<member>" with the arguments and their kinds ("Layers.Item(0:integer)",
// "ModelSpace.InsertBlock([1,2,0]:doubles, Колодец:string, 1:double, ...)", "Entity1.Layer := Борт:string").
// It answers with the layers, blocks and full name it was given, hands out entities with the handles
// "101", "102", ... and throws an ECadError on cue.
#include "platform/cad/CadDocument.h"

#include <map>
#include <memory>
#include <string>

class TRecordingCadDocument {
public:
    TRecordingCadDocument();

    // The document object to pass to the operations.
    const TCadObject &Document() const { return document_; }

    QStringList Layers, Blocks;
    QString FullName = QStringLiteral("/drawings/template.dxf");
    // The calls so far.
    std::vector<std::string> Log;
    // The occurrence-th call (1-based) of the member, on any object, throws instead of answering.
    void FailAt(const std::string &member, int occurrence = 1) { failAt_[member] = occurrence; }
    // Every argument and value as the log shows it.
    static std::string Show(const TCadValue &value);

private:
    friend class TRecordingObject;
    void Record(const std::string &object, const std::string &member, const std::string &call);

    TCadObject document_;
    std::map<std::string, int> failAt_, seen_;
    int entities_ = 0;
};
