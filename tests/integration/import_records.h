/*
 * Builds the JSON texts that the import tests send to the server. The record functions join a
 * target container id and the account (and, for events, the organizer contact) with a body of
 * members. The body builders return RecordBody values whose slots stay as placeholders until
 * Render fills them, from an upload's id and time for contact pictures or from a series uid for
 * moved occurrences. The pieces are joined as plain text with no escaping, so every id and body
 * passed in must already be valid JSON, and each body ends without a trailing comma so that the
 * wrapper can close the object.
 */
#pragma once

// Records as the import run sends them: the converters' bodies wrapped with the target folder
// and the account, slots filled in. The members that only the import run fills come from the
// reader's own record pieces.
#include <string>

#include "reader/item_entry.h"

namespace ravlen_integration {

inline std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  // The search goes on after the inserted text (at + to.size()), so a `to` that holds `from` is
  // not searched again: replacing "a" with "aa" in "aa" finds 0, then 2, and stops at "aaaa".
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// `body` is spliced in after a comma and before the closing brace, so it must be a bare run of
// members with no braces of its own.
inline std::string ContactRecord(const std::string& container, const std::string& accountId,
                                 const std::string& body) {
  return R"({"container_id":{"id":")" + container + R"("},"created_by":")" + accountId + "\"," +
         body + "}";
}

// Adds the organizer contact and exactly one attendee, the account itself, accepted and required.
inline std::string EventRecord(const std::string& container, const std::string& accountId,
                               const std::string& contactId, const std::string& body) {
  return R"({"container_id":{"id":")" + container + R"("},"created_by":")" + accountId +
         R"(","organizer":{"id":")" + contactId +
         R"("},"attendee":[{"user_type":"user","role":"REQ","quantity":1,"status":"ACCEPTED","user_id":{"accountId":")" +
         accountId + R"("}}],)" + body + "}";
}

// Tasks carry the account under "organizer" where contacts use "created_by".
inline std::string TaskRecord(const std::string& container, const std::string& accountId,
                              const std::string& body) {
  return R"({"container_id":{"id":")" + container + R"("},"organizer":")" + accountId + "\"," +
         body + "}";
}

// Every address, phone and mail member is present but empty; only the names, the organization and
// the note carry text.
inline ravlen::RecordBody ContactRecordBody(const std::string& family, const std::string& given,
                                            const std::string& org, bool picture) {
  ravlen::RecordBody body(
      R"("n_family":")" + family + R"(","n_given":")" + given +
      R"(","n_middle":"","n_prefix":"","org_name":")" + org +
      R"(","org_unit":"","title":"","adr_one_street":"","adr_one_street2":"",)"
      R"("adr_one_locality":"","adr_one_region":"","adr_one_postalcode":"",)"
      R"("adr_one_countryname":"","adr_two_street":"","adr_two_street2":"",)"
      R"("adr_two_locality":"","adr_two_region":"","adr_two_postalcode":"",)"
      R"("adr_two_countryname":"","tel_assistent":"","tel_work":"","tel_cell":"",)"
      R"("tel_fax":"","tel_home":"","tel_fax_home":"","tel_cell_private":"",)"
      R"("email":"","email_home":"","url":"","freebusy_uri":"","bday":"",)");
  // The picture member goes before the note; its slots are later filled by Render with an upload's
  // id and time, as the tests pass {upload.id, upload.time}.
  if (picture) {
    ravlen::AppendPictureMember(body);
  }
  // Inside the raw string `\n` is a JSON escape, so the note reads as two line breaks once parsed.
  // The note is the last member and ends without a comma.
  body += R"("note":"Kundin\n\nSpouse: Max")";
  return body;
}

// The body with its slots filled from `values`, or showing their placeholders.
inline std::string ContactBody(const std::string& family, const std::string& given,
                               const std::string& org, bool picture,
                               const ravlen::SlotValues& values = {}) {
  return ContactRecordBody(family, given, org, picture).Render(values);
}

// The weekly series of the converter's worked example, and its moved occurrence.
inline const char* kSeriesBody =
    R"("summary":"Team","dtstart":"2013-04-01 10:00:00","dtend":"2013-04-01 11:00:00","is_all_day_event":false,"class":"PUBLIC","transp":"OPAQUE","location":"","description":"","priority":"1","status_id":"","rrule":{"freq":"WEEKLY","interval":"1","until":"2013-06-30 23:59:59","byday":"WE,MO"},"exdate":["2013-04-08 10:00:00","2013-04-15 10:00:00"],"alarms":[{"minutes_before":"15"}])";
// A one-hour occurrence from 11:00 on `day`; its exdate and rrule are empty strings because an
// occurrence does not recur itself.
inline ravlen::RecordBody OccurrenceRecordBody(const std::string& day = "2013-04-15") {
  ravlen::RecordBody body(
      R"("summary":"Team","dtstart":")" + day + R"( 11:00:00","dtend":")" + day +
      R"( 12:00:00","is_all_day_event":false,"class":"PUBLIC","transp":"OPAQUE","location":"","description":"","priority":"1","status_id":"",)");
  // The link's series uid is a slot; the tests fill it with the third value given to Render.
  ravlen::AppendSeriesLink(body, day + " 11:00:00");
  body += R"("exdate":"","rrule":"","rrule_until":"","alarms":[{"minutes_before":"15"}])";
  return body;
}
// With the series uid's placeholders.
inline const std::string kOccurrenceBody = OccurrenceRecordBody().Render();
// The due date text is what TasksAndMalformedRecords replaces to build a malformed record, so
// changing it here also changes that case.
inline const char* kTaskBody =
    R"("summary":"Report","due":"2013-04-05 00:00:00","class":"PUBLIC","description":"","percent":"25","priority":"2","alarms":[{"alarm_time":"2013-04-05 09:00:00","minutes_before":"custom"}],"status_id":6)";

}  // namespace ravlen_integration
