/*
 * Writes a command as JSON through a streaming writer and reads one back through a parsed
 * document. Reading goes from cheap checks to costly ones: the byte count, the nesting measured
 * without a parser, the parse, then the two fields. The first failure ends it with a reason.
 * Deserialize is the throwing form of the same path, so both accept the same bytes.
 */
#include "core/diagnostics/RemoteCommand.h"

#include "core/diagnostics/JsonText.h"

#include <nlohmann/json.hpp>
#include <rapidjson/writer.h>

#include <limits>
#include <stdexcept>

namespace qel {

namespace {

// A command is two flat fields: anything nested deeper is not one.
constexpr size_t MaxDepth = 8;

std::optional<RemoteCommand> Refuse(std::string* error, const std::string& reason) {
    if (error) *error = "Remote command : " + reason;
    return std::nullopt;
}

}  // namespace

std::vector<uint8_t> RemoteCommand::Serialize(const RemoteCommand& command) {
    std::vector<uint8_t> bytes;
    // 48 covers the fixed part: 34 characters of keys and punctuation plus at most 11 for the
    // number (-2147483648). Only escapes or replaced bytes in the parameter can make the buffer
    // grow.
    bytes.reserve(48 + command.CommandParam.size());
    jsontext::ByteStream stream(bytes);
    rapidjson::Writer<jsontext::ByteStream, rapidjson::UTF8<>, rapidjson::UTF8<>, rapidjson::CrtAllocator,
                      rapidjson::kWriteNoFlags>
        writer(stream);
    writer.StartObject();
    writer.Key("CommandType");
    writer.Int(command.CommandType);
    writer.Key("CommandParam");
    // The writer runs without its encoding check, so bad bytes would go out as they are unless
    // replaced here.
    const std::string param = jsontext::IsValidUtf8(command.CommandParam)
                                  ? command.CommandParam
                                  : jsontext::SanitizeUtf8(command.CommandParam);
    writer.String(param.data(), static_cast<rapidjson::SizeType>(param.size()));
    writer.EndObject();
    return bytes;
}

std::optional<RemoteCommand> RemoteCommand::TryDeserialize(std::span<const uint8_t> data, std::string* error) {
    // Refused unread: a command is a few dozen bytes.
    if (data.size() > MaxBytes)
        return Refuse(error,
                      std::to_string(data.size()) + " bytes, more than the limit of " + std::to_string(MaxBytes));
    // Depth 8 still passes and 9 is refused, even inside a field that would be skipped.
    if (jsontext::MeasureShape(data).Depth > MaxDepth)
        return Refuse(error, "arrays and objects nest deeper than " + std::to_string(MaxDepth) + " levels");
    // Parsed without exceptions, so a bad message costs no throw on the main thread.
    const auto document = nlohmann::json::parse(data.begin(), data.end(), nullptr, false);
    if (document.is_discarded()) return Refuse(error, "not valid JSON");
    if (!document.is_object()) return Refuse(error, "not a JSON object");
    // Missing fields keep their defaults: "{}" is CommandType 0 with an empty parameter.
    RemoteCommand command;
    if (const auto it = document.find("CommandType"); it != document.end()) {
        // The parser stores non-negative integers as unsigned and negative ones as signed, so each
        // form is tested against one limit. 2147483648 and -2147483649 are refused, and so is 1.0,
        // which is a float.
        const bool fits = (it->is_number_unsigned() &&
                           it->get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) ||
                          (it->is_number_integer() && !it->is_number_unsigned() &&
                           it->get<int64_t>() >= std::numeric_limits<int32_t>::min());
        if (!fits) return Refuse(error, "field CommandType is not a signed 32-bit integer");
        command.CommandType = static_cast<int32_t>(it->get<int64_t>());
    }
    if (const auto it = document.find("CommandParam"); it != document.end()) {
        if (!it->is_string()) return Refuse(error, "field CommandParam is not a string");
        command.CommandParam = it->get<std::string>();
    }
    return command;
}

RemoteCommand RemoteCommand::Deserialize(std::span<const uint8_t> data) {
    std::string error;
    auto command = TryDeserialize(data, &error);
    if (!command) throw std::invalid_argument(error);
    return std::move(*command);
}

}  // namespace qel
