// The COM backend: late-bound calls through IDispatch, values converted between VARIANT and
// Variant at the boundary. An empty Variant passed as an argument is a left-out parameter.
#ifdef _WIN32

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <ole2.h>
#include <oleauto.h>
#include <windows.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/com_dispatch.h"
#include "platform/errors.h"
#include "platform/utf8_win.h"

namespace ravlen {

namespace {

// Asks the system message table for the text of hr and trims the trailing line breaks that text
// ends with. With no text it falls back to hex, e.g. 0x1234 gives "OLE error 00001234".
std::string HresultMessage(HRESULT hr) {
  wchar_t* text = nullptr;
  const DWORD size = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(hr), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  // FORMAT_MESSAGE_ALLOCATE_BUFFER makes the system allocate text. size counts characters without
  // the terminator, and the buffer is freed with LocalFree just below.
  std::string message = size > 0 ? WideToUtf8(std::wstring_view(text, size)) : std::string();
  if (text) {
    LocalFree(text);
  }
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) {
    message.pop_back();
  }
  if (message.empty()) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "OLE error %08lX", static_cast<unsigned long>(hr));
    message = buffer;
  }
  return message;
}

// A null BSTR is an empty string in COM, so it maps to empty text. SysStringLen gives the length,
// so embedded nulls are kept.
std::string BstrToUtf8(BSTR text) {
  return text ? WideToUtf8(std::wstring_view(text, SysStringLen(text))) : std::string();
}

// Holds a VARIANT and clears it on every path.
struct VariantHolder {
  VARIANT value;
  VariantHolder() { VariantInit(&value); }
  ~VariantHolder() { VariantClear(&value); }
  VariantHolder(const VariantHolder&) = delete;
  VariantHolder& operator=(const VariantHolder&) = delete;
};

class ComObject : public AutomationObject {
 public:
  // Owns exactly one reference, so the caller must pass a pointer whose reference it hands over
  // (already AddRef'd or freshly created).
  explicit ComObject(IDispatch* dispatch) : dispatch_(dispatch) {}  // takes the reference
  ~ComObject() override {
    if (dispatch_) {
      dispatch_->Release();
    }
  }
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;

  IDispatch* Dispatch() const { return dispatch_; }

  // Resolves in the user locale and calls the name as method or property get. An unknown name
  // throws here, while GetIdOfName reports it as nullopt.
  Variant Invoke(std::string_view name, const std::vector<Variant>& args) override {
    const std::optional<DISPID> id = Resolve(name, LOCALE_USER_DEFAULT);
    if (!id) {
      throw EOleException("Unknown name.");
    }
    return Call(*id, DISPATCH_METHOD | DISPATCH_PROPERTYGET, args);
  }

  // Uses the system locale, and a name that does not resolve becomes nullopt instead of an
  // exception.
  std::optional<DispatchId> GetIdOfName(std::string_view name) override {
    const std::optional<DISPID> id = Resolve(name, LOCALE_SYSTEM_DEFAULT);
    if (!id) {
      return std::nullopt;
    }
    return static_cast<DispatchId>(*id);
  }

  Variant GetProperty(DispatchId id) override {
    return Call(static_cast<DISPID>(id), DISPATCH_PROPERTYGET, {});
  }

 private:
  // GetIDsOfNames takes a writable wide string array, so the UTF-8 name is converted into a local
  // buffer that lives through the call.
  std::optional<DISPID> Resolve(std::string_view name, LCID locale) {
    std::wstring wide = Utf8ToWide(name);
    LPOLESTR names[1] = {wide.data()};
    DISPID id = DISPID_UNKNOWN;
    if (FAILED(dispatch_->GetIDsOfNames(IID_NULL, names, 1, locale, &id))) {
      return std::nullopt;
    }
    return id;
  }

  Variant Call(DISPID id, WORD flags, const std::vector<Variant>& args);

  IDispatch* dispatch_;
};

// VariantInit overwrites out without releasing anything, so out must be a fresh or cleared slot.
// Text is copied into a new BSTR, which VariantClear in Call frees.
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
      out.vt = VT_BSTR;
      out.bstrVal = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
      break;
    }
    case Variant::Type::Date:
      out.vt = VT_DATE;
      out.date = value.ToDate().ToOleDouble();
      break;
    case Variant::Type::Object: {
      // Only a ComObject carries an IDispatch, so other AutomationObject kinds throw. The AddRef
      // gives the argument its own reference, which Call's VariantClear releases.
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
Variant FromVariant(VARIANT& in) {
  // VariantCopyInd follows VT_BYREF to the value and copies it, so the holder owns a copy that is
  // cleared on every return.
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
    // These types widen to Int32 through VariantChangeType. If that fails, the break leads to the
    // double conversion below.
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
      // The holder's VariantClear releases its reference on return, so the new ComObject needs its
      // own.
      v.pdispVal->AddRef();
      return Variant(AutomationObjectPtr(std::make_shared<ComObject>(v.pdispVal)));
    case VT_UNKNOWN: {
      IDispatch* dispatch = nullptr;
      // QueryInterface already adds a reference on success. A null IUnknown, or one without
      // IDispatch, becomes empty.
      if (v.punkVal && SUCCEEDED(v.punkVal->QueryInterface(IID_IDispatch,
                                                           reinterpret_cast<void**>(&dispatch)))) {
        return Variant(AutomationObjectPtr(std::make_shared<ComObject>(dispatch)));
      }
      return Variant();
    }
    default:
      break;
  }
  // Everything else that is a number (unsigned, 64-bit, currency, decimal, float) as a double.
  VariantHolder converted;
  // For example, a VT_UI4 of 4000000000 does not fit Int32 and arrives here as the double 4e9. A
  // type with no conversion to VT_R8 throws.
  if (SUCCEEDED(VariantChangeType(&converted.value, &v, 0, VT_R8))) {
    return Variant(converted.value.dblVal);
  }
  throw EOleException("Type mismatch.");
}

// Every slot is initialized before any conversion, so a throw halfway through can clear all slots,
// filled or not.
Variant ComObject::Call(DISPID id, WORD flags, const std::vector<Variant>& args) {
  // IDispatch takes the arguments last to first.
  std::vector<VARIANT> arguments(args.size());
  for (VARIANT& argument : arguments) {
    VariantInit(&argument);
  }
  try {
    for (std::size_t i = 0; i < args.size(); ++i) {
      // For args {a, b, c} the slots become {c, b, a}: i = 0 goes to index 2.
      ToVariantArg(args[i], arguments[args.size() - 1 - i]);
    }
  } catch (...) {
    for (VARIANT& argument : arguments) {
      VariantClear(&argument);
    }
    throw;
  }
  DISPPARAMS params{};
  params.rgvarg = arguments.empty() ? nullptr : arguments.data();
  params.cArgs = static_cast<UINT>(arguments.size());
  VariantHolder result;
  EXCEPINFO exception{};
  UINT argumentError = 0;
  const HRESULT hr = dispatch_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params,
                                       &result.value, &exception, &argumentError);
  // Cleared before any throw, so the BSTRs and references held by the arguments are freed on the
  // failure path too.
  for (VARIANT& argument : arguments) {
    VariantClear(&argument);
  }
  if (FAILED(hr)) {
    std::string message;
    if (hr == DISP_E_EXCEPTION) {
      // A server may defer filling EXCEPINFO, so the callback runs before bstrDescription is read.
      // Without a description, scode, or else hr, supplies the text.
      if (exception.pfnDeferredFillIn) {
        exception.pfnDeferredFillIn(&exception);
      }
      message = BstrToUtf8(exception.bstrDescription);
      if (message.empty()) {
        message = HresultMessage(exception.scode != 0 ? exception.scode : hr);
      }
    } else {
      message = HresultMessage(hr);
    }
    // The EXCEPINFO strings belong to the caller. SysFreeString accepts null, so fields left unset
    // are harmless.
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
    throw EOleException(message);
  }
  // result still owns the returned VARIANT; FromVariant makes its own copy, and the holder clears
  // the original.
  return FromVariant(result.value);
}

}  // namespace

// Turns the ProgID into a CLSID, then creates the object in-process or as a local server, asking
// directly for IDispatch. A bad ProgID and a failed creation throw with different messages.
AutomationObjectPtr CreateComObject(std::string_view progId) {
  const std::wstring wide = Utf8ToWide(progId);
  CLSID clsid{};
  HRESULT hr = CLSIDFromProgID(wide.c_str(), &clsid);
  if (FAILED(hr)) {
    throw EOleException("Invalid class string");
  }
  IDispatch* dispatch = nullptr;
  hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IDispatch,
                        reinterpret_cast<void**>(&dispatch));
  if (FAILED(hr)) {
    throw EOleException(HresultMessage(hr));
  }
  // The ComObject takes over the reference that CoCreateInstance returned.
  return std::make_shared<ComObject>(dispatch);
}

// OleInitialize sets up COM for the calling thread as a single-threaded apartment. It has to run
// before that thread's automation calls and be paired with OleUninitializeThread.
void OleInitializeThread() {
  OleInitialize(nullptr);
}

void OleUninitializeThread() {
  OleUninitialize();
}

}  // namespace ravlen

#endif  // _WIN32
