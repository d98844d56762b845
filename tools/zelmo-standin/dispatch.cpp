// The JSON-RPC envelope, the session checks and the faults; the methods are in methods.cpp.
#include <ctime>
#include <thread>

#include "secrets.h"
#include "service.h"

namespace zelmo_standin {

namespace {

// Deeper nesting than any record has; the limit keeps answers that echo a record from
// recursing without end.
constexpr size_t kMaxNesting = 64;
// Far more members than any record has. The JSON type keeps members in the order received and
// looks each new one up among those before it, so parsing takes the square of the members of
// each object: both limits together bound the time a parse may take.
constexpr size_t kMaxMembers = 1000;
// With these limits the parse work is at most about 100 objects of 1000 members each, so roughly
// 100 × 1000² member lookups.
constexpr size_t kMaxMembersInAll = 100 * 1000;
// A login is a name and a password. Larger requests without a session are refused unread.
constexpr size_t kMaxBodyWithoutSession = 64 * 1024;

// What makes a body too costly to parse, found in one pass over the text.
std::optional<RpcError> CostlyShape(std::string_view text) {
  // The scan tracks whether it is inside a string, so brackets and colons in text count for
  // nothing. `depth` counts open arrays and objects, and each colon directly inside an object
  // counts one member of that object.
  size_t depth = 0;
  bool inString = false;
  bool isObject[kMaxNesting + 1] = {};
  size_t members[kMaxNesting + 1] = {};
  size_t allMembers = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') {
        // Skips the escaped character, so a \" inside a string does not end it.
        ++i;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      // Depth is checked before it indexes the arrays of kMaxNesting + 1 slots: with 64, the 65th
      // open bracket returns here and never reaches slot 65.
      if (++depth > kMaxNesting) {
        return RpcError{-32700, "Parse error: the JSON nests deeper than " +
                                    std::to_string(kMaxNesting) + " levels"};
      }
      // A sibling container at the same depth may have left its count in this slot, so the count
      // starts again.
      isObject[depth] = c == '{';
      members[depth] = 0;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    } else if (c == ':' && isObject[depth]) {
      if (++members[depth] > kMaxMembers) {
        return RpcError{-32600, "Invalid Request: an object has more than " +
                                    std::to_string(kMaxMembers) + " members"};
      }
      if (++allMembers > kMaxMembersInAll) {
        return RpcError{-32600, "Invalid Request: the objects have more than " +
                                    std::to_string(kMaxMembersInAll) + " members in all"};
      }
    }
  }
  // The shape is acceptable, but the text may still be invalid JSON; Json::parse decides that.
  return std::nullopt;
}

// The parser's own message without the text it last read: that could be part of a password.
std::string DescribeParseError(const Json::parse_error& error) {
  // Keeps what lies between the first "] " and "; last read". If either marker is missing, that
  // end of the message is kept as it is.
  std::string message = error.what();
  const size_t start = message.find("] ");
  if (start != std::string::npos) {
    message.erase(0, start + 2);
  }
  const size_t lastRead = message.find("; last read");
  if (lastRead != std::string::npos) {
    message.erase(lastRead);
  }
  return message;
}

// localtime_r fills a caller-owned tm, so calls from several worker threads do not share a buffer.
// "YYYY-MM-DD HH:MM:SS" is 19 characters plus the terminator, which fits in 32.
std::string LocalTimeText() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

// The body sent for an html fault, with status 500.
constexpr const char* kErrorPage =
    "<!DOCTYPE html>\n<html><head><title>500 Internal Server Error</title></head>"
    "<body><h1>Internal Server Error</h1><p>The server could not complete the request.</p>"
    "</body></html>\n";

}  // namespace

// Builds {"error":{"code":…,"message":…},"id":…}. The id is null when the request's own id could
// not be read.
std::string ErrorAnswer(int code, const std::string& message, const Json& id) {
  Json answer = Json::object();
  answer["error"] = Json{{"code", code}, {"message", message}};
  answer["id"] = id;
  return Compact(answer);
}

// faults_ and sessions_ read config_ after the move, so this relies on config_ being declared
// before them.
StandinService::StandinService(Storage& storage, ServiceConfig config)
    : storage_(storage),
      config_(std::move(config)),
      faults_(config_.faults),
      dummyPassword_(HashPassword(RandomHex(16))),
      sessions_(config_.sessionIdleLimit) {}

// The running total goes to storage under mutex_, so DumpConnections can report it from outside
// this process. The first connection returns 1.
std::size_t StandinService::ConnectionAccepted() {
  std::lock_guard lock(mutex_);
  storage_.SetCounter(kConnectionsCounter, static_cast<int64_t>(++connections_));
  return connections_;
}

// Every caller here holds mutex_ before looking up the session.
const Session* StandinService::SessionOf(const Call& call) {
  return sessions_.Find(call.sessionCookie, config_.now());
}

// Both the session cookie and the JSON key header must match. A missing header fails, even with a
// valid cookie.
bool StandinService::Authorised(const Session* session, const Call& call) const {
  return session != nullptr && call.jsonKey && SecretsEqual(*call.jsonKey, session->jsonKey);
}

// Takes mutex_ itself, because it runs before HandleRpc locks.
bool StandinService::HasSession(const Call& call) {
  std::lock_guard lock(mutex_);
  return Authorised(SessionOf(call), call);
}

// With an uploadLifetime of one hour, a call at 12:00 removes uploads stored before 11:00.
void StandinService::DropOldUploads() {
  storage_.DropTempFilesBefore(
      std::chrono::system_clock::to_time_t(config_.now() - config_.uploadLifetime));
}

// Returns true when `reply` is final. The sleep happens before either caller locks mutex_, so a
// slow fault delays only this call. kSlow and kNone return false, and the call then proceeds.
bool StandinService::ApplyFault(const std::string& method, const Json& id, Reply& reply) {
  const FaultDecision decision = faults_.Next(method);
  if (decision.delay.count() > 0) {
    std::this_thread::sleep_for(decision.delay);
  }
  switch (decision.failure) {
    case FaultKind::kNone:
    case FaultKind::kSlow:
      return false;
    case FaultKind::kRpcError:
      reply.body = ErrorAnswer(-32603, "Internal error: the server failed (simulated)", id);
      break;
    case FaultKind::kHtml:
      reply.kind = Reply::Kind::kHtmlError;
      reply.body = kErrorPage;
      break;
    case FaultKind::kEmpty:
      reply.kind = Reply::Kind::kEmpty;
      break;
    case FaultKind::kDrop:
      reply.kind = Reply::Kind::kDrop;
      break;
  }
  // For example "fault html". kEmpty leaves the body empty, and kDrop leaves the connection to be
  // dropped by the frontend.
  reply.outcome = std::string("fault ") + FaultKindName(decision.failure);
  return true;
}

Reply StandinService::HandleRpc(const Call& call) {
  Reply reply;
  Json id = nullptr;
  Json request;
  std::string method;
  std::optional<RpcError> refusal;
  // A body over 64 KB is parsed only for a caller with a session. The id is null because nothing
  // has been read yet.
  if (call.body.size() > kMaxBodyWithoutSession && !HasSession(call)) {
    reply.body = ErrorAnswer(-32000, "Not Authorised", nullptr);
    reply.outcome = "error -32000";
    return reply;
  }
  // The cheap shape scan runs first; the text is parsed only when it passes.
  if (refusal = CostlyShape(call.body); !refusal) {
    try {
      request = Json::parse(call.body);
    } catch (const Json::parse_error& error) {
      refusal = RpcError{-32700, "Parse error: " + DescribeParseError(error)};
    } catch (const Json::out_of_range&) {
      refusal = RpcError{-32700, "Parse error: a number is too large"};
    }
  }
  if (!refusal) {
    if (!request.is_object()) {
      refusal = RpcError{-32600, "Invalid Request: the body must be a JSON object"};
    } else {
      // The id is taken before the method is checked, so even an Invalid Request answer echoes it.
      if (request.contains("id")) {
        id = request["id"];
      }
      auto member = request.find("method");
      if (member == request.end() || !member->is_string()) {
        refusal = RpcError{-32600, "Invalid Request: \"method\" must be a text"};
      } else {
        method = member->get<std::string>();
        reply.method = method;
      }
    }
  }
  // Refused requests count towards faults too. Their method is empty, and a parsed rule never has
  // an empty method, so only "*" rules match them.
  if (ApplyFault(method, id, reply)) {
    return reply;
  }
  Method handler = nullptr;
  if (!refusal) {
    handler = FindMethod(method);
    if (handler == nullptr) {
      refusal = RpcError{-32601, "Method not found: " + method};
    }
  }
  // Absent params act as an empty object.
  Json params = Json::object();
  if (!refusal && request.contains("params")) {
    params = request["params"];
    if (!params.is_object()) {
      refusal = RpcError{-32602, "Invalid params: \"params\" must be an object"};
    }
  }

  // From here on, the session lookup and the handler run under mutex_, apart from Login.
  std::unique_lock lock(mutex_);
  Context context;
  context.reply = &reply;
  const Session* session = SessionOf(call);
  if (session != nullptr) {
    reply.account = session->login;
  }
  // Only login runs without a session. The session is still looked up so that the log can name the
  // account.
  if (!refusal && method != "Zelmobase.login") {
    if (!Authorised(session, call)) {
      refusal = RpcError{-32000, "Not Authorised"};
    } else {
      context.session = session;
      context.cookie = call.sessionCookie;
    }
  }
  if (!refusal) {
    if (handler == &StandinService::Login) {
      lock.unlock();  // hashing the password takes long: Login locks only around what it shares
    }
    try {
      Json answer = Json::object();
      // Calls the member function found by FindMethod. A handler reports a refusal by throwing
      // RpcError, whose code and message are sent as they are.
      answer["result"] = (this->*handler)(params, context);
      answer["id"] = id;
      reply.body = Compact(answer);
      return reply;
    } catch (const RpcError& error) {
      refusal = error;
    } catch (const StorageError&) {
      refusal = RpcError{-32603, "Internal error: the database failed"};
    } catch (const std::exception&) {
      refusal = RpcError{-32603, "Internal error"};
    }
  }
  // Every path that reaches this line has `refusal` set, either before the handler or by one of
  // the catches.
  reply.body = ErrorAnswer(refusal->code, refusal->message, id);
  reply.outcome = "error " + std::to_string(refusal->code);
  return reply;
}

// The fault is applied before mutex_ is taken, as in HandleRpc. Here only the cookie is checked,
// to see that it names a session.
Reply StandinService::HandleUpload(const Call& call) {
  Reply reply;
  reply.method = kUploadMethod;
  if (ApplyFault(kUploadMethod, nullptr, reply)) {
    return reply;
  }
  std::lock_guard lock(mutex_);
  const Session* session = SessionOf(call);
  if (session == nullptr) {
    reply.body = ErrorAnswer(-32000, "Not Authorised", nullptr);
    reply.outcome = "error -32000";
    return reply;
  }
  reply.account = session->login;
  // This refusal uses the status/message shape of the upload answer, not a JSON-RPC error.
  if (call.body.empty()) {
    reply.body = R"({"status":"error","message":"The file is empty."})";
    reply.outcome = "refused empty file";
    return reply;
  }
  // `time` is local-time text for the client. The last field, in epoch seconds, is what
  // DropOldUploads compares against.
  TempFile file{RandomHex(20),
                session->accountId,
                call.fileName,
                call.fileType.empty() ? "application/octet-stream" : call.fileType,
                LocalTimeText(),
                call.body,
                std::chrono::system_clock::to_time_t(config_.now())};
  try {
    // Old uploads are removed before the new one is added. A failure in either step gives the same
    // -32603 answer, and nothing is reported as stored.
    DropOldUploads();
    storage_.AddTempFile(file);
  } catch (const StorageError&) {
    reply.body = ErrorAnswer(-32603, "Internal error: the database failed", nullptr);
    reply.outcome = "error -32603";
    return reply;
  }
  Json answer = Json::object();
  answer["status"] = "success";
  answer["tempFile"] = Json{{"id", file.id},
                            {"name", file.name},
                            {"type", file.type},
                            {"size", file.data.size()},
                            {"time", file.time}};
  reply.body = Compact(answer);
  return reply;
}

}  // namespace zelmo_standin
