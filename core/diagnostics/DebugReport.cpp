#include "core/diagnostics/DebugReport.h"

#include "core/diagnostics/JsonText.h"
#include "core/diagnostics/RemoteDebuggerDefine.h"

// RAPIDJSON_SSE2 stays off: this version's 16-byte scan lets 0x1A..0x1F
// through unescaped, which no JSON reader accepts. Plain texts take our own
// scan (JsonText.h); only texts that need escapes reach the writer's loop.
#include <nlohmann/json.hpp>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string_view>

namespace qel {

namespace {

// A StringBuffer: the writer's fast paths are made for it.
using WriterBase = rapidjson::Writer<rapidjson::StringBuffer, rapidjson::UTF8<>, rapidjson::UTF8<>,
                                     rapidjson::CrtAllocator, rapidjson::kWriteNoFlags>;

// The writer keeps the structure (separators, nesting); plain texts, which
// are nearly all of a report, are copied into its stream in one piece.
class JsonWriter : public WriterBase {
public:
    using WriterBase::WriterBase;
    // Writes "text" as one string value or key: the writer places the
    // separator it owes and the opening quote, then the rest is one copy.
    // Only for text that needs no escape (see IsPlainJsonText).
    void PlainString(std::string_view text) {
        RawValue("\"", 1, rapidjson::kStringType);
        char* out = os_->Push(text.size() + 1);
        std::memcpy(out, text.data(), text.size());
        out[text.size()] = '"';
    }
};

// --- Writing ---

// Keys are our own ASCII literals: nothing to check or escape.
template <size_t N>
void Key(JsonWriter& writer, const char (&key)[N]) {
    writer.PlainString(std::string_view(key, N - 1));
}

void Text(JsonWriter& writer, std::string_view text) {
    if (jsontext::IsPlainJsonText(text)) {
        writer.PlainString(text);
        return;
    }
    if (jsontext::IsValidUtf8(text)) {
        writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
        return;
    }
    const std::string clean = jsontext::SanitizeUtf8(text);
    writer.String(clean.data(), static_cast<rapidjson::SizeType>(clean.size()));
}

void TextList(JsonWriter& writer, const std::vector<std::string>& texts) {
    writer.StartArray();
    for (const auto& text : texts) Text(writer, text);
    writer.EndArray();
}

void Float(JsonWriter& writer, float value) {
    // The writer's Double would print the float's double expansion.
    char digits[jsontext::FloatChars];
    const size_t length = jsontext::FormatFloat(value, digits);
    writer.RawValue(digits, length, rapidjson::kNumberType);
}

void WriteProvider(JsonWriter& writer, const DebugProviderInfo& info) {
    // PackageName is a property of the record, not part of its JSON.
    writer.StartObject();
    Key(writer, "AssetPath");
    Text(writer, info.AssetPath);
    Key(writer, "SpawnScene");
    Text(writer, info.SpawnScene);
    Key(writer, "BeginTime");
    Text(writer, info.BeginTime);
    Key(writer, "LoadingTime");
    writer.Int64(info.LoadingTime);
    Key(writer, "RefCount");
    writer.Int(info.RefCount);
    Key(writer, "Status");
    Text(writer, info.Status);
    Key(writer, "DependBundles");
    TextList(writer, info.DependBundles);
    writer.EndObject();
}

void WriteBundle(JsonWriter& writer, const DebugBundleInfo& info) {
    writer.StartObject();
    Key(writer, "BundleName");
    Text(writer, info.BundleName);
    Key(writer, "RefCount");
    writer.Int(info.RefCount);
    Key(writer, "Status");
    Text(writer, info.Status);
    Key(writer, "ReferenceBundles");
    TextList(writer, info.ReferenceBundles);
    writer.EndObject();
}

void WriteOperation(JsonWriter& writer, const DebugOperationInfo& info) {
    writer.StartObject();
    Key(writer, "OperationName");
    Text(writer, info.OperationName);
    Key(writer, "OperationDescription");
    Text(writer, info.OperationDescription);
    Key(writer, "Priority");
    writer.Uint(info.Priority);
    Key(writer, "Progress");
    Float(writer, info.Progress);
    Key(writer, "BeginTime");
    Text(writer, info.BeginTime);
    Key(writer, "ElapsedMilliseconds");
    writer.Int64(info.ElapsedMilliseconds);
    Key(writer, "Status");
    Text(writer, info.Status);
    Key(writer, "Children");
    writer.StartArray();
    for (const auto& child : info.Children) WriteOperation(writer, child);
    writer.EndArray();
    writer.EndObject();
}

void WritePackage(JsonWriter& writer, const DebugPackageData& data) {
    // The bundle lookup and its flag are not part of the JSON.
    writer.StartObject();
    Key(writer, "PackageName");
    Text(writer, data.PackageName);
    Key(writer, "ProviderInfos");
    writer.StartArray();
    for (const auto& info : data.ProviderInfos) WriteProvider(writer, info);
    writer.EndArray();
    Key(writer, "BundleInfos");
    writer.StartArray();
    for (const auto& info : data.BundleInfos) WriteBundle(writer, info);
    writer.EndArray();
    Key(writer, "OperationInfos");
    writer.StartArray();
    for (const auto& info : data.OperationInfos) WriteOperation(writer, info);
    writer.EndArray();
    writer.EndObject();
}

// --- Reading ---

using Json = nlohmann::json;

[[noreturn]] void Fail(const std::string& reason) { throw std::invalid_argument("Debug report : " + reason); }

// The fields of one JSON object of a record kind; a missing field keeps the record's default.
class Fields {
public:
    Fields(const Json& value, const char* kind) : _kind(kind) {
        if (!value.is_object()) Fail(std::string("a ") + kind + " is not a JSON object");
        _object = &value;
    }

    const Json* Find(const char* key) const {
        const auto it = _object->find(key);
        return it == _object->end() ? nullptr : &*it;
    }
    void ReadText(const char* key, std::string& out) const {
        const Json* value = Find(key);
        if (!value) return;
        if (!value->is_string()) Wrong(key, "a string");
        out = value->get_ref<const std::string&>();
    }
    void ReadTextList(const char* key, std::vector<std::string>& out) const {
        const Json* value = Find(key);
        if (!value) return;
        if (!value->is_array()) Wrong(key, "an array of strings");
        out.clear();
        out.reserve(value->size());
        for (const auto& item : *value) {
            if (!item.is_string()) Wrong(key, "an array of strings");
            out.push_back(item.get_ref<const std::string&>());
        }
    }
    template <typename TInt>
    void ReadInteger(const char* key, TInt& out, const char* what) const {
        const Json* value = Find(key);
        if (!value) return;
        using Limits = std::numeric_limits<TInt>;
        if (value->is_number_unsigned()) {
            const auto number = value->get<uint64_t>();
            if (number > static_cast<uint64_t>(Limits::max())) Wrong(key, what);
            out = static_cast<TInt>(number);
        } else if (value->is_number_integer()) {
            const auto number = value->get<int64_t>();
            if (number < static_cast<int64_t>(Limits::min()) ||
                (number > 0 && static_cast<uint64_t>(number) > static_cast<uint64_t>(Limits::max())))
                Wrong(key, what);
            out = static_cast<TInt>(number);
        } else {
            Wrong(key, what);
        }
    }
    void ReadFloat(const char* key, float& out) const {
        const Json* value = Find(key);
        if (!value) return;
        if (!value->is_number()) Wrong(key, "a number");
        const double number = value->get<double>();
        // Converting a double past the float range is undefined. Up to half
        // a unit past the largest float still rounds to it (the shortest
        // text of the largest float reads back just above it); beyond is refused.
        constexpr double largest = std::numeric_limits<float>::max();
        const double magnitude = std::fabs(number);
        if (!(magnitude < largest + std::ldexp(1.0, 103))) Wrong(key, "a 32-bit float");
        out = magnitude <= largest ? static_cast<float>(number) : static_cast<float>(std::copysign(largest, number));
    }
    // The array under key, or null when the field is missing.
    const Json* Array(const char* key) const {
        const Json* value = Find(key);
        if (value && !value->is_array()) Wrong(key, "an array");
        return value;
    }

private:
    [[noreturn]] void Wrong(const char* key, const char* what) const {
        Fail(std::string("field ") + key + " of a " + _kind + " is not " + what);
    }

    const Json* _object = nullptr;
    const char* _kind;
};

DebugProviderInfo ReadProvider(const Json& value) {
    const Fields fields(value, "DebugProviderInfo");
    DebugProviderInfo info;
    fields.ReadText("AssetPath", info.AssetPath);
    fields.ReadText("SpawnScene", info.SpawnScene);
    fields.ReadText("BeginTime", info.BeginTime);
    fields.ReadInteger("LoadingTime", info.LoadingTime, "a signed 64-bit integer");
    fields.ReadInteger("RefCount", info.RefCount, "a signed 32-bit integer");
    fields.ReadText("Status", info.Status);
    fields.ReadTextList("DependBundles", info.DependBundles);
    return info;
}

DebugBundleInfo ReadBundle(const Json& value) {
    const Fields fields(value, "DebugBundleInfo");
    DebugBundleInfo info;
    fields.ReadText("BundleName", info.BundleName);
    fields.ReadInteger("RefCount", info.RefCount, "a signed 32-bit integer");
    fields.ReadText("Status", info.Status);
    fields.ReadTextList("ReferenceBundles", info.ReferenceBundles);
    return info;
}

// Recursion is bounded: the text's nesting was checked against MaxDepth first.
DebugOperationInfo ReadOperation(const Json& value) {
    const Fields fields(value, "DebugOperationInfo");
    DebugOperationInfo info;
    fields.ReadText("OperationName", info.OperationName);
    fields.ReadText("OperationDescription", info.OperationDescription);
    fields.ReadInteger("Priority", info.Priority, "an unsigned 32-bit integer");
    fields.ReadFloat("Progress", info.Progress);
    fields.ReadText("BeginTime", info.BeginTime);
    fields.ReadInteger("ElapsedMilliseconds", info.ElapsedMilliseconds, "a signed 64-bit integer");
    fields.ReadText("Status", info.Status);
    if (const Json* children = fields.Array("Children")) {
        info.Children.reserve(children->size());
        for (const auto& child : *children) info.Children.push_back(ReadOperation(child));
    }
    return info;
}

DebugPackageData ReadPackage(const Json& value) {
    const Fields fields(value, "DebugPackageData");
    DebugPackageData data;
    // Lists sized by the text, not the constructor's capacity: a text of
    // many short packages must not cost 1000 records of room each. Fresh
    // vectors, moved in: "= {}" would assign an empty list and keep the room.
    data.ProviderInfos = std::vector<DebugProviderInfo>();
    data.BundleInfos = std::vector<DebugBundleInfo>();
    data.OperationInfos = std::vector<DebugOperationInfo>();
    fields.ReadText("PackageName", data.PackageName);
    if (const Json* list = fields.Array("ProviderInfos")) {
        data.ProviderInfos.reserve(list->size());
        for (const auto& item : *list) data.ProviderInfos.push_back(ReadProvider(item));
    }
    if (const Json* list = fields.Array("BundleInfos")) {
        data.BundleInfos.reserve(list->size());
        for (const auto& item : *list) data.BundleInfos.push_back(ReadBundle(item));
    }
    if (const Json* list = fields.Array("OperationInfos")) {
        data.OperationInfos.reserve(list->size());
        for (const auto& item : *list) data.OperationInfos.push_back(ReadOperation(item));
    }
    return data;
}

// Reused from report to report: sampling every frame then allocates only the result.
thread_local rapidjson::StringBuffer ReportBuffer;

}  // namespace

DebugReport::DebugReport() : DebuggerVersion(RemoteDebuggerDefine::DebuggerVersion) { PackageDatas.reserve(10); }

std::vector<uint8_t> DebugReport::Serialize(const DebugReport& debugReport) {
    std::vector<uint8_t> bytes;
    Serialize(debugReport, bytes);
    return bytes;
}

void DebugReport::Serialize(const DebugReport& debugReport, std::vector<uint8_t>& bytes) {
    auto& buffer = ReportBuffer;
    buffer.Clear();  // keeps its room
    JsonWriter writer(buffer);
    writer.StartObject();
    Key(writer, "DebuggerVersion");
    Text(writer, debugReport.DebuggerVersion);
    Key(writer, "FrameCount");
    writer.Int(debugReport.FrameCount);
    Key(writer, "PackageDatas");
    writer.StartArray();
    for (const auto& data : debugReport.PackageDatas) WritePackage(writer, data);
    writer.EndArray();
    writer.EndObject();
    const auto* text = reinterpret_cast<const uint8_t*>(buffer.GetString());
    bytes.assign(text, text + buffer.GetSize());
    // One huge report must not keep its room for the rest of the run.
    if (buffer.GetSize() > 16u * 1024u * 1024u) buffer.ShrinkToFit();
}

DebugReport DebugReport::Deserialize(std::span<const uint8_t> data) {
    if (data.size() > MaxBytes)
        Fail(std::to_string(data.size()) + " bytes, more than the limit of " + std::to_string(MaxBytes));
    const auto shape = jsontext::MeasureShape(data);
    if (shape.Depth > MaxDepth) Fail("arrays and objects nest deeper than " + std::to_string(MaxDepth) + " levels");
    if (shape.Values > MaxValues) Fail("more than " + std::to_string(MaxValues) + " values");
    Json document;
    try {
        document = Json::parse(data.begin(), data.end());
    } catch (const Json::exception& e) {
        Fail(std::string("not valid JSON (") + e.what() + ")");
    }
    const Fields fields(document, "DebugReport");
    DebugReport report;
    fields.ReadText("DebuggerVersion", report.DebuggerVersion);
    fields.ReadInteger("FrameCount", report.FrameCount, "a signed 32-bit integer");
    if (const Json* list = fields.Array("PackageDatas"))
        for (const auto& item : *list) report.PackageDatas.push_back(ReadPackage(item));
    return report;
}

}  // namespace qel
