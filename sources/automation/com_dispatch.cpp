// The COM backend: late-bound calls through IDispatch, values converted between VARIANT and
// Variant at the boundary. An empty Variant passed as an argument is a left-out parameter.
#ifdef _WIN32

#include <ole2.h>
#include <oleauto.h>
#include <windows.h>

#include <cstdio>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "base/utf8_win.h"
#include "sources/automation/com_dispatch.h"

namespace ravlen {

namespace {

// The system's text for a code, without the line break it ends with.
std::optional<std::string> SystemText(DWORD code) {
  wchar_t* text = nullptr;
  const DWORD size = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message = size > 0 ? WideToUtf8(std::wstring_view(text, size)) : std::string();
  if (text) {
    LocalFree(text);
  }
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) {
    message.pop_back();
  }
  if (message.empty()) {
    return std::nullopt;
  }
  return message;
}

std::string HresultMessage(HRESULT hr) {
  if (auto text = SystemText(static_cast<DWORD>(hr))) {
    return *text;
  }
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "OLE error %08lX", static_cast<unsigned long>(hr));
  return buffer;
}

std::string BstrToUtf8(BSTR text) {
  return text ? WideToUtf8(std::wstring_view(text, SysStringLen(text))) : std::string();
}

// The message of a failed Invoke: the server's own description, else the text of its error
// code (scode, or the server-defined wCode), else that of the call's result.
std::string InvokeErrorMessage(HRESULT hr, EXCEPINFO& exception, UINT argumentError,
                               UINT argCount) {
  std::string message;
  if (hr == DISP_E_EXCEPTION) {
    if (exception.pfnDeferredFillIn) {
      exception.pfnDeferredFillIn(&exception);
    }
    message = BstrToUtf8(exception.bstrDescription);
    if (message.empty() && exception.scode != 0) {
      message = HresultMessage(exception.scode);
    } else if (message.empty() && exception.wCode != 0) {
      message = SystemText(exception.wCode)
                    .value_or("Error " + std::to_string(exception.wCode) + " in the server");
    }
  }
  if (message.empty()) {
    message = HresultMessage(hr);
    // Which argument was refused; IDispatch counts them from the last.
    if ((hr == DISP_E_TYPEMISMATCH || hr == DISP_E_PARAMNOTFOUND) && argumentError < argCount) {
      message += " (argument " + std::to_string(argCount - argumentError) + ")";
    }
  }
  SysFreeString(exception.bstrSource);
  SysFreeString(exception.bstrDescription);
  SysFreeString(exception.bstrHelpFile);
  return message;
}

// Holds a VARIANT and clears it on every path.
struct VariantHolder {
  VARIANT value;
  VariantHolder() { VariantInit(&value); }
  ~VariantHolder() { VariantClear(&value); }
  VariantHolder(const VariantHolder&) = delete;
  VariantHolder& operator=(const VariantHolder&) = delete;
};

// Names are resolved with one locale, so that an id found once holds for every later call.
constexpr LCID kNameLocale = LOCALE_SYSTEM_DEFAULT;

// Every name lookup is a round trip to Outlook, and the ids of a type never change: they are
// kept per type (the object's ITypeInfo, held so that its identity stays unique) and name, for
// all objects that come from one Application object.
class DispatchIdCache {
 public:
  DispatchIdCache() = default;
  DispatchIdCache(const DispatchIdCache&) = delete;
  DispatchIdCache& operator=(const DispatchIdCache&) = delete;
  ~DispatchIdCache() {
    for (Type& type : types_) {
      type.identity->Release();
    }
  }

  using Names = std::unordered_map<std::string, DISPID>;

  // The names of the object's type, or null when the object tells no type.
  Names* TypeOf(IDispatch* dispatch) {
    ITypeInfo* info = nullptr;
    if (FAILED(dispatch->GetTypeInfo(0, kNameLocale, &info)) || info == nullptr) {
      return nullptr;
    }
    IUnknown* identity = nullptr;
    const HRESULT hr = info->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
    info->Release();
    if (FAILED(hr) || identity == nullptr) {
      return nullptr;
    }
    for (Type& type : types_) {
      if (type.identity == identity) {
        identity->Release();
        return &type.names;
      }
    }
    // A server that makes a new type description for every object gains nothing from the cache.
    if (types_.size() >= kMaxTypes) {
      identity->Release();
      return nullptr;
    }
    types_.push_back(Type{identity, {}});
    return &types_.back().names;
  }

 private:
  static constexpr std::size_t kMaxTypes = 64;
  struct Type {
    IUnknown* identity;
    Names names;
  };
  std::deque<Type> types_;
};

class ComObject : public AutomationObject {
 public:
  // Takes the reference.
  ComObject(IDispatch* dispatch, std::shared_ptr<DispatchIdCache> cache)
      : dispatch_(dispatch), cache_(std::move(cache)) {}
  ~ComObject() override {
    if (dispatch_) {
      dispatch_->Release();
    }
  }
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;

  IDispatch* Dispatch() const { return dispatch_; }

  Variant Invoke(std::string_view name, const std::vector<Variant>& args) override {
    const std::optional<DISPID> id = Resolve(name);
    if (!id) {
      throw EOleException("Unknown name.");
    }
    std::optional<Variant> result = Call(*id, DISPATCH_METHOD | DISPATCH_PROPERTYGET, args);
    if (!result) {
      throw EOleException("Unknown name.");
    }
    return std::move(*result);
  }

  std::optional<DispatchId> GetIdOfName(std::string_view name) override {
    const std::optional<DISPID> id = Resolve(name);
    if (!id) {
      return std::nullopt;
    }
    return static_cast<DispatchId>(*id);
  }

  Variant GetProperty(DispatchId id) override {
    // A name that this object turns out not to have leaves the value empty, as an unresolved
    // name does.
    return Call(static_cast<DISPID>(id), DISPATCH_PROPERTYGET, {}).value_or(Variant());
  }

 private:
  // The id of a name: from this object's own, from its type's, else asked for. Only
  // DISP_E_UNKNOWNNAME means that there is no such name; any other failure (Outlook gone,
  // COM refusing the call) is an automation error.
  std::optional<DISPID> Resolve(std::string_view name) {
    const std::string key(name);
    if (const auto own = ids_.find(key); own != ids_.end()) {
      return own->second;
    }
    if (!typeKnown_ && cache_) {
      type_ = cache_->TypeOf(dispatch_);
      typeKnown_ = true;
    }
    if (type_) {
      if (const auto known = type_->find(key); known != type_->end()) {
        fromType_.emplace(known->second, key);
        return known->second;
      }
    }
    std::optional<DISPID> id = LookUp(key);
    ids_.emplace(key, id);
    if (id && type_) {
      type_->emplace(key, *id);
    }
    return id;
  }

  std::optional<DISPID> LookUp(const std::string& name) {
    std::wstring wide = Utf8ToWide(name);
    LPOLESTR names[1] = {wide.data()};
    DISPID id = DISPID_UNKNOWN;
    const HRESULT hr = dispatch_->GetIDsOfNames(IID_NULL, names, 1, kNameLocale, &id);
    if (hr == DISP_E_UNKNOWNNAME) {
      return std::nullopt;
    }
    if (FAILED(hr)) {
      throw EOleException(HresultMessage(hr));
    }
    return id;
  }

  // The value, or nothing when the id came from the object's type and this object has no such
  // member after all.
  std::optional<Variant> Call(DISPID id, WORD flags, const std::vector<Variant>& args);

  IDispatch* dispatch_;
  std::shared_ptr<DispatchIdCache> cache_;
  bool typeKnown_ = false;
  DispatchIdCache::Names* type_ = nullptr;
  std::unordered_map<std::string, std::optional<DISPID>> ids_;
  std::unordered_map<DISPID, std::string> fromType_;  // ids not yet confirmed by this object
};

void ToVariantArg(const Variant& value, VARIANT& out) {
  VariantInit(&out);
  switch (value.GetType()) {
    case Variant::Type::Empty:
      out.vt = VT_ERROR;
      out.scode = DISP_E_PARAMNOTFOUND;
      break;
    case Variant::Type::Bool:
      out.vt = VT_BOOL;
      out.boolVal = value.ToBool() ? VARIANT_TRUE : VARIANT_FALSE;
      break;
    case Variant::Type::Int32:
      out.vt = VT_I4;
      out.lVal = value.ToInt32();
      break;
    case Variant::Type::Double:
      out.vt = VT_R8;
      out.dblVal = value.ToDouble();
      break;
    case Variant::Type::Text: {
      const std::wstring wide = Utf8ToWide(value.ToText());
      BSTR text = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
      if (text == nullptr) {
        throw EOleException(HresultMessage(E_OUTOFMEMORY));
      }
      out.vt = VT_BSTR;
      out.bstrVal = text;
      break;
    }
    case Variant::Type::Date:
      out.vt = VT_DATE;
      out.date = value.ToDate().ToOleDouble();
      break;
    case Variant::Type::Object: {
      const auto com = std::dynamic_pointer_cast<ComObject>(value.ToObject());
      if (!com) {
        throw EOleException("Only a COM object can be passed to a COM object");
      }
      out.vt = VT_DISPATCH;
      out.pdispVal = com->Dispatch();
      out.pdispVal->AddRef();
      break;
    }
  }
}

// VariantCopyInd does not change its source, but Windows SDKs differ on whether it says so.
Variant FromVariant(VARIANT& in, const std::shared_ptr<DispatchIdCache>& cache) {
  VariantHolder value;
  if (FAILED(VariantCopyInd(&value.value, &in))) {
    throw EOleException("Type mismatch.");
  }
  VARIANT& v = value.value;
  switch (v.vt) {
    case VT_EMPTY:
    case VT_NULL:
      return Variant();
    case VT_BOOL:
      return Variant(v.boolVal != VARIANT_FALSE);
    case VT_I1:
    case VT_I2:
    case VT_I4:
    case VT_INT:
    case VT_UI1:
    case VT_UI2: {
      VariantHolder converted;
      if (SUCCEEDED(VariantChangeType(&converted.value, &v, 0, VT_I4))) {
        return Variant(static_cast<std::int32_t>(converted.value.lVal));
      }
      break;
    }
    case VT_BSTR:
      return Variant(BstrToUtf8(v.bstrVal));
    case VT_DATE:
      return Variant(OleDate::FromOleDouble(v.date));
    case VT_DISPATCH:
      if (v.pdispVal == nullptr) {
        return Variant();
      }
      v.pdispVal->AddRef();
      return Variant(AutomationObjectPtr(std::make_shared<ComObject>(v.pdispVal, cache)));
    case VT_UNKNOWN: {
      if (v.punkVal == nullptr) {
        return Variant();
      }
      IDispatch* dispatch = nullptr;
      if (SUCCEEDED(
              v.punkVal->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)))) {
        return Variant(AutomationObjectPtr(std::make_shared<ComObject>(dispatch, cache)));
      }
      // An object that cannot be called by name is of no use, and no empty value either.
      throw EOleException("Type mismatch: the object offers no automation.");
    }
    default:
      break;
  }
  // Everything else that is a number (unsigned, 64-bit, currency, decimal, float) as a double.
  VariantHolder converted;
  if (SUCCEEDED(VariantChangeType(&converted.value, &v, 0, VT_R8))) {
    return Variant(converted.value.dblVal);
  }
  throw EOleException("Type mismatch.");
}

std::optional<Variant> ComObject::Call(DISPID id, WORD flags, const std::vector<Variant>& args) {
  // IDispatch takes the arguments last to first.
  std::vector<VARIANT> arguments(args.size());
  for (VARIANT& argument : arguments) {
    VariantInit(&argument);
  }
  const auto clear = [&arguments] {
    for (VARIANT& argument : arguments) {
      VariantClear(&argument);
    }
  };
  try {
    for (std::size_t i = 0; i < args.size(); ++i) {
      ToVariantArg(args[i], arguments[args.size() - 1 - i]);
    }
  } catch (...) {
    clear();
    throw;
  }
  DISPPARAMS params{};
  params.rgvarg = arguments.empty() ? nullptr : arguments.data();
  params.cArgs = static_cast<UINT>(arguments.size());
  VariantHolder result;
  EXCEPINFO exception{};
  UINT argumentError = 0;
  HRESULT hr = dispatch_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, &result.value,
                                 &exception, &argumentError);
  if (hr == DISP_E_MEMBERNOTFOUND) {
    // An id taken from the object's type that this object does not know: its own answer for
    // the name decides.
    if (const auto name = fromType_.find(id); name != fromType_.end()) {
      const std::string key = name->second;
      fromType_.erase(name);
      const std::optional<DISPID> own = LookUp(key);
      ids_[key] = own;
      if (!own) {
        clear();
        return std::nullopt;
      }
      hr = dispatch_->Invoke(*own, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, &result.value,
                             &exception, &argumentError);
    }
  }
  clear();
  if (FAILED(hr)) {
    throw EOleException(InvokeErrorMessage(hr, exception, argumentError, params.cArgs));
  }
  fromType_.erase(id);
  return FromVariant(result.value, cache_);
}

// Why an object could not be made: the description that the server left for this thread, else
// the text of the result.
std::string CreationErrorMessage(HRESULT hr) {
  IErrorInfo* info = nullptr;
  std::string message;
  if (GetErrorInfo(0, &info) == S_OK && info != nullptr) {
    BSTR description = nullptr;
    if (SUCCEEDED(info->GetDescription(&description))) {
      message = BstrToUtf8(description);
      SysFreeString(description);
    }
    info->Release();
  }
  return message.empty() ? HresultMessage(hr) : message;
}

}  // namespace

AutomationObjectPtr CreateComObject(std::string_view progId) {
  const std::wstring wide = Utf8ToWide(progId);
  CLSID clsid{};
  HRESULT hr = CLSIDFromProgID(wide.c_str(), &clsid);
  if (hr == CO_E_CLASSSTRING) {
    throw EOleException("Invalid class string");  // the same text on every system
  }
  if (FAILED(hr)) {
    throw EOleException(HresultMessage(hr));
  }
  IDispatch* dispatch = nullptr;
  hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IDispatch,
                        reinterpret_cast<void**>(&dispatch));
  if (FAILED(hr)) {
    throw EOleException(CreationErrorMessage(hr));
  }
  return std::make_shared<ComObject>(dispatch, std::make_shared<DispatchIdCache>());
}

namespace {
// Whether this thread's OleInitialize was ours and succeeded: only then is it balanced, and
// only once, however often Outlook is connected again.
thread_local bool oleInitialized = false;
}  // namespace

void OleInitializeThread() {
  if (oleInitialized) {
    return;
  }
  const HRESULT hr = OleInitialize(nullptr);
  if (hr == RPC_E_CHANGED_MODE) {
    return;  // COM is already running on this thread in another mode; it is not ours to end
  }
  if (FAILED(hr)) {
    throw EOleException("COM cannot be started: " + HresultMessage(hr));
  }
  oleInitialized = true;
}

void OleUninitializeThread() {
  if (oleInitialized) {
    oleInitialized = false;
    OleUninitialize();
  }
}

}  // namespace ravlen

#endif  // _WIN32
