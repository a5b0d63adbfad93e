// The stored credential record: one compact JSON object of ten members that every credential
// store keeps as it is.
//
// It is read straight from its text with the record reader into holders that wipe themselves,
// so no document tree ever holds a copy of a token.

#include <charconv>

#include "auth/credential.h"
#include "auth/secret_text_json.h"
#include "base/wipe.h"
#include "json/record.h"
#include "json/writer.h"

namespace quenlor {

namespace json {

template <>
struct EnumTraits<CredentialKind> {
  static constexpr std::string_view words[] = {"agent", "person", "service"};
  static constexpr EnumLayout layout{words, false};
};

}  // namespace json

namespace {

// The record as it is read, before any of it is checked.
struct OwnedRecord {
  std::uint8_t version = 0;
  CredentialKind kind = CredentialKind::person;
  std::string issuer;
  std::string resource;
  std::optional<std::string> client_id;
  std::string scope;
  std::optional<std::uint64_t> expires_at;
  std::optional<std::string> token_endpoint;
  SecretText access_token;
  std::optional<SecretText> refresh_token;

  static const json::RecordLayout& json_layout();
};

constexpr json::FieldLayout record_fields[] = {
    json::field<&OwnedRecord::version>("version", json::Presence::required),
    json::field<&OwnedRecord::kind>("kind", json::Presence::required),
    json::field<&OwnedRecord::issuer>("issuer", json::Presence::required),
    json::field<&OwnedRecord::resource>("resource", json::Presence::required),
    json::field<&OwnedRecord::client_id>("clientId"),
    json::field<&OwnedRecord::scope>("scope", json::Presence::required),
    json::field<&OwnedRecord::expires_at>("expiresAt"),
    json::field<&OwnedRecord::token_endpoint>("tokenEndpoint"),
    json::field<&OwnedRecord::access_token>("accessToken", json::Presence::required),
    json::field<&OwnedRecord::refresh_token>("refreshToken"),
};

const json::RecordLayout& OwnedRecord::json_layout() {
  static constexpr json::RecordLayout layout{"OwnedRecord", record_fields,
                                             /*deny_unknown_fields=*/true,
                                             /*exact_array_length=*/true};
  return layout;
}

void put_key(SecretText& out, std::string_view key) {
  out.append(",\"");
  out.append(key);
  out.append("\":");
}

void put_string(SecretText& out, std::string_view text) {
  out.append_with(json::max_string_size(text.size()), [text](char* p) { return json::write_string_at(p, text); });
}

void put_optional(SecretText& out, const std::optional<std::string>& text) {
  if (text) {
    put_string(out, *text);
  } else {
    out.append("null");
  }
}

}  // namespace

SecretText Credential::to_record() const {
  SecretText out;
  out.append("{\"version\":1");
  put_key(out, "kind");
  put_string(out, to_text(kind_));
  put_key(out, "issuer");
  put_string(out, issuer_.text());
  put_key(out, "resource");
  put_string(out, resource_);
  put_key(out, "clientId");
  put_optional(out, client_id_);

  std::string scope;
  for (const auto& item : scope_) {
    if (!scope.empty()) scope += ' ';
    scope += item;
  }
  put_key(out, "scope");
  put_string(out, scope);

  put_key(out, "expiresAt");
  if (expires_at_) {
    out.append_with(20, [this](char* p) { return std::to_chars(p, p + 20, *expires_at_).ptr; });
  } else {
    out.append("null");
  }
  put_key(out, "tokenEndpoint");
  put_optional(out, token_endpoint_);
  put_key(out, "accessToken");
  put_string(out, access_token_.expose());
  put_key(out, "refreshToken");
  if (refresh_token_) {
    put_string(out, refresh_token_->expose());
  } else {
    out.append("null");
  }
  out.append("}");
  return out;
}

std::expected<SecretText, AuthError> Credential::to_storable_record() const {
  SecretText record = to_record();
  // Reading it back applies every check of a read, whatever a later change adds to them.
  if (!from_record(record.expose(), "").has_value()) {
    return std::unexpected(AuthError::Unexpected{"not an OAuth token response"});
  }
  return record;
}

std::expected<Credential, AuthError> Credential::from_record(std::string_view text, std::string_view profile) {
  const auto unreadable = [profile] {
    return std::unexpected(AuthError::SignedOut{std::string(profile), SignedOutReason::unreadable});
  };
  if (text.size() > longest_record) return unreadable();
  auto record = json::read_text<OwnedRecord>(text);
  if (!record) {
    // The reader's message may quote a piece of the record, and so of a token.
    base::wipe(record.error().data(), record.error().size());
    return unreadable();
  }
  if (record->version != 1) return unreadable();
  auto issuer = Issuer::parse(record->issuer);
  if (!issuer) return unreadable();
  auto made = create(record->kind, std::move(*issuer), record->resource, std::move(record->access_token));
  if (!made) return unreadable();

  Credential credential = std::move(*made);
  credential.scope_ = credential::split_scope(record->scope);
  credential.expires_at_ = record->expires_at;
  credential.token_endpoint_ = std::move(record->token_endpoint);
  credential.client_id_ = std::move(record->client_id);
  credential.refresh_token_ = std::move(record->refresh_token);
  return credential;
}

}  // namespace quenlor
