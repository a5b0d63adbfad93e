/*
 * Pins both forms of PendingApproval in three cases: a minimal value, one with every optional
 * member set, and one whose service values carry control bytes. JSON is compared as compact text,
 * so member order is checked, and each text check fixes every line.
 */
#include "output/pending.h"

#include <gtest/gtest.h>

#include "json/writer.h"

namespace quenlor {
namespace {

// Only fresh_sign_in varies, and it decides both the ceremony word and the opening sentence.
PendingApproval minimal(bool fresh_sign_in) {
  return PendingApproval{.status = "pending_approval",
                         .approval_id = "ap_1",
                         .operation_id = "billing.sendInvoice",
                         .fresh_sign_in = fresh_sign_in,
                         .approve_url = std::nullopt,
                         .expires_at = std::nullopt,
                         .reasons = {}};
}

TEST(PendingApproval, MinimalForms) {
  const auto pending = minimal(false);
  EXPECT_EQ(
      json::to_text(pending.to_json()),
      R"({"status":"pending_approval","approval_id":"ap_1","operation_id":"billing.sendInvoice","ceremony":"confirm"})");
  EXPECT_EQ(pending.human(),
            "Sent for approval. Nothing has changed yet: it runs when a person in Quenlor approves it.\n"
            "Approval ID: ap_1\n"
            "Wait for it with: quenlor approvals wait ap_1\n");
}

TEST(PendingApproval, FullForms) {
  auto pending = minimal(true);
  pending.approve_url = "https://app.example/approvals/ap_1";
  pending.expires_at = "2026-05-01T10:00:00Z";
  // The reasons fill the JSON array but add no line to the text form.
  pending.reasons = {"Sends money", "Reaches a client"};
  EXPECT_EQ(json::to_text(pending.to_json()),
            R"({"status":"pending_approval","approval_id":"ap_1","operation_id":"billing.sendInvoice",)"
            R"("ceremony":"fresh_sign_in","approve_url":"https://app.example/approvals/ap_1",)"
            R"("expires_at":"2026-05-01T10:00:00Z","reasons":["Sends money","Reaches a client"]})");
  EXPECT_EQ(pending.human(),
            "Sent for approval. Nothing has changed yet: it runs when a person signs in to Quenlor "
            "again and approves it.\n"
            "Approval ID: ap_1\n"
            "Approve at: https://app.example/approvals/ap_1\n"
            "Expires: 2026-05-01T10:00:00Z\n"
            "Wait for it with: quenlor approvals wait ap_1\n");
}

TEST(PendingApproval, TextFormSanitizesServiceValues) {
  auto pending = minimal(false);
  // The expected text shows the escape sequence dropped from the id in both places it appears, the
  // line feed in the url turned into a space, and the trailing bytes of expires_at removed.
  pending.approval_id = "ap\x1b[2J_1";
  pending.approve_url = "https://x\n/evil";
  pending.expires_at = "soon\xe2\x80\xae";
  const std::string text = pending.human();
  EXPECT_EQ(text,
            "Sent for approval. Nothing has changed yet: it runs when a person in Quenlor approves it.\n"
            "Approval ID: ap_1\n"
            "Approve at: https://x /evil\n"
            "Expires: soon\n"
            "Wait for it with: quenlor approvals wait ap_1\n");
}

}  // namespace
}  // namespace quenlor
