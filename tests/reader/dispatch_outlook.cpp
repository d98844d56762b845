/*
 * Publishes the automation objects built over a mailbox file as a COM class registered under the
 * Outlook.Application ProgID, so clients reach them through real IDispatch. The constructor writes
 * the registry keys and registers Factory; each CreateInstance builds a fresh Application over the
 * mailbox and wraps it in a call counter and a Dispatch. Dispatch maps names to process-wide
 * DISPIDs, turns VARIANT arguments into Variant and results back, and wraps returned objects in
 * new Dispatch instances. Every IDispatch call passes through Disconnected, so the shared faults
 * and calls globals decide which calls fail; SetFaults resets the count.
 */
#ifdef _WIN32

#include "tests/reader/dispatch_outlook.h"

#include <ole2.h>
#include <oleauto.h>
#include <windows.h>

#include <atomic>
#include <cwctype>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "base/errors.h"
#include "base/utf8_win.h"
#include "sources/automation/automation.h"
#include "sources/mailbox/mailbox_application.h"
#include "tests/support/counted_automation.h"

namespace ravlen::test {

namespace {

// {6F1C2A4E-8B3D-4C59-9E21-7A5D3B0C9F14}, a class of the tests' own.
constexpr CLSID kClsid = {
    0x6f1c2a4e, 0x8b3d, 0x4c59, {0x9e, 0x21, 0x7a, 0x5d, 0x3b, 0x0c, 0x9f, 0x14}};
constexpr wchar_t kClsidText[] = L"{6F1C2A4E-8B3D-4C59-9E21-7A5D3B0C9F14}";
// Outlook's code when it refuses access.
constexpr WORD kRefusedCode = 5;

// Globals shared by the factory and every Dispatch, because COM creates those objects with no way
// to hand them state; the constructor resets them.
std::string mailbox;
DispatchFaults faults;
// Counts IDispatch calls across all served objects, from the constructor or the last SetFaults, so
// disconnectAfter counts from there.
std::atomic<std::uint64_t> calls{0};
// The calls that reached the stand-in Application object served last, counted as COM pays them.
std::shared_ptr<CallCounter> served;

// One DISPID per name (letter case ignored) for the whole process: DISPID n is names[n - 1].
std::vector<std::wstring>& Names() {
  static std::vector<std::wstring> names;
  return names;
}

// Folds the name to lower case for the key, so "Subject" and "SUBJECT" share one DISPID. The new
// id, ids.size() + 1, is computed before the insert: "Subject" gets 1, then "Body" gets 2, and a
// later "subject" gets 1 again.
DISPID IdOfName(const std::wstring& name) {
  static std::map<std::wstring, DISPID> ids;
  std::wstring key;
  for (const wchar_t c : name) {
    key += static_cast<wchar_t>(std::towlower(c));
  }
  const auto [it, added] = ids.emplace(key, static_cast<DISPID>(ids.size() + 1));
  // Only a new key appends, which keeps Names()[n - 1] the first spelling seen for DISPID n, the
  // one Invoke later passes on.
  if (added) {
    Names().push_back(name);
  }
  return it->second;
}

// Null for any id outside 1..size, such as DISPID_UNKNOWN (-1) or an id never handed out.
const std::wstring* NameOf(DISPID id) {
  const std::vector<std::wstring>& names = Names();
  return id >= 1 && static_cast<std::size_t>(id) <= names.size()
             ? &names[static_cast<std::size_t>(id - 1)]
             : nullptr;
}

// Counts the call; true when it is to fail as a disconnected Outlook.
bool Disconnected() {
  // The post-increment counts this call before the check: with disconnectAfter 2, calls 0 and 1
  // succeed and call 2 onward fails. Without disconnectAfter nothing fails, but counting goes on
  // for Calls().
  const std::uint64_t n = calls++;
  return faults.disconnectAfter && n >= *faults.disconnectAfter;
}

// Shared IUnknown counting: each object starts with one reference held by its creator, and the
// last Release deletes it through the virtual destructor.
template <typename Interface>
class RefCounted : public Interface {
 public:
  virtual ~RefCounted() = default;
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) {
      delete this;
    }
    return left;
  }

 protected:
  // Hands out this same object for each listed IID and adds the reference the caller's Release
  // will drop; any other IID gets null and E_NOINTERFACE.
  HRESULT Query(REFIID iid, void** out, std::initializer_list<IID> offered) {
    for (const IID& id : offered) {
      if (IsEqualIID(iid, id)) {
        *out = this;
        AddRef();
        return S_OK;
      }
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }

 private:
  // Atomic because objects served in a multi-threaded apartment may be AddRef'd and Released from
  // several threads at once.
  std::atomic<ULONG> references_{1};
};

// Only identity matters to the reader's cache; nothing else of a type description is offered.
class TypeInfo : public RefCounted<ITypeInfo> {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    return Query(iid, out, {IID_IUnknown, IID_ITypeInfo});
  }
  // Each description method answers E_NOTIMPL; a caller can only compare ITypeInfo pointers.
  HRESULT STDMETHODCALLTYPE GetTypeAttr(TYPEATTR**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetTypeComp(ITypeComp**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetFuncDesc(UINT, FUNCDESC**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetVarDesc(UINT, VARDESC**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetNames(MEMBERID, BSTR*, UINT, UINT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetRefTypeOfImplType(UINT, HREFTYPE*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetImplTypeFlags(UINT, INT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(LPOLESTR*, UINT, MEMBERID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(PVOID, MEMBERID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetDocumentation(MEMBERID, BSTR*, BSTR*, DWORD*, BSTR*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetDllEntry(MEMBERID, INVOKEKIND, BSTR*, BSTR*, WORD*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetRefTypeInfo(HREFTYPE, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE AddressOfMember(MEMBERID, INVOKEKIND, PVOID*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown*, REFIID, PVOID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetMops(MEMBERID, BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetContainingTypeLib(ITypeLib**, UINT*) override { return E_NOTIMPL; }
  // Nothing to free, as no description is ever handed out.
  void STDMETHODCALLTYPE ReleaseTypeAttr(TYPEATTR*) override {}
  void STDMETHODCALLTYPE ReleaseFuncDesc(FUNCDESC*) override {}
  void STDMETHODCALLTYPE ReleaseVarDesc(VARDESC*) override {}
};

// One type description per stand-in class, kept for the process's life.
ITypeInfo* TypeOf(const AutomationObject& object) {
  // Keyed by ServedClass's type name, so every object of one served class returns the same
  // pointer; the map holds the initial reference and GetTypeInfo adds one per caller.
  static std::map<std::string, TypeInfo*> types;
  TypeInfo*& type = types[ServedClass(object).name()];
  if (type == nullptr) {
    type = new TypeInfo;
  }
  return type;
}

// VariantCopyInd follows a by-reference argument to its value, so VT_BYREF|VT_I4 arrives as VT_I4.
// Empty and left-out arguments become an empty Variant, and 16-bit integers widen to int32. Any
// other type throws, which Invoke reports as DISP_E_EXCEPTION.
Variant FromArgument(VARIANT& argument) {
  VARIANT value;
  VariantInit(&value);
  if (FAILED(VariantCopyInd(&value, &argument))) {
    throw EOleException("Type mismatch.");
  }
  Variant result;
  switch (value.vt) {
    case VT_ERROR:  // a left-out argument
    case VT_EMPTY:
      break;
    case VT_BOOL:
      result = Variant(value.boolVal != VARIANT_FALSE);
      break;
    case VT_I2:
      result = Variant(static_cast<std::int32_t>(value.iVal));
      break;
    case VT_UI2:
      result = Variant(static_cast<std::int32_t>(value.uiVal));
      break;
    case VT_I4:
      result = Variant(static_cast<std::int32_t>(value.lVal));
      break;
    case VT_R8:
      result = Variant(value.dblVal);
      break;
    case VT_BSTR:
      result = Variant(WideToUtf8(std::wstring_view(value.bstrVal, SysStringLen(value.bstrVal))));
      break;
    case VT_DATE:
      result = Variant(OleDate::FromOleDouble(value.date));
      break;
    default:
      // Cleared before throwing, so a copied string or interface is released.
      VariantClear(&value);
      throw EOleException("Type mismatch.");
  }
  VariantClear(&value);
  return result;
}

class Dispatch;
void ToResult(const Variant& value, VARIANT& out);

// Wraps one automation object; resolved_ remembers, per instance, the object's own DispatchId
// behind each DISPID that this wrapper's GetIDsOfNames handed out.
class Dispatch : public RefCounted<IDispatch> {
 public:
  explicit Dispatch(AutomationObjectPtr object) : object_(std::move(object)) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    return Query(iid, out, {IID_IUnknown, IID_IDispatch});
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    *count = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID, ITypeInfo** info) override {
    *info = nullptr;
    // Checked before the index, so a disconnected call fails even with a bad index.
    if (Disconnected()) {
      return RPC_E_DISCONNECTED;
    }
    if (index != 0) {
      return DISP_E_BADINDEX;
    }
    *info = TypeOf(*object_);
    (*info)->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID,
                                          DISPID* ids) override {
    if (Disconnected()) {
      return RPC_E_DISCONNECTED;
    }
    if (count != 1) {
      return E_INVALIDARG;  // named arguments are never used
    }
    try {
      // The wrapped object is asked first, so a name it lacks gets DISP_E_UNKNOWNNAME and never a
      // process-wide DISPID.
      const std::optional<DispatchId> id = object_->GetIdOfName(WideToUtf8(names[0]));
      if (!id) {
        ids[0] = DISPID_UNKNOWN;
        return DISP_E_UNKNOWNNAME;
      }
      ids[0] = IdOfName(names[0]);
      // Per instance: the same DISPID may stand for a different DispatchId on a wrapper of another
      // class.
      resolved_[ids[0]] = *id;
      return S_OK;
    } catch (const std::exception&) {
      return E_FAIL;
    }
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params,
                                   VARIANT* result, EXCEPINFO* exception, UINT*) override {
    if (Disconnected()) {
      return RPC_E_DISCONNECTED;
    }
    if (params->cNamedArgs != 0) {
      return DISP_E_NONAMEDARGS;
    }
    try {
      std::vector<Variant> args;
      for (UINT i = params->cArgs; i > 0; --i) {  // they come last to first
        args.push_back(FromArgument(params->rgvarg[i - 1]));
      }
      Variant value;
      const auto resolved = resolved_.find(id);
      // The direct GetProperty path is taken only for a plain property get with no arguments on a
      // DISPID this wrapper resolved. Method calls, puts, indexed gets, combined flags such as
      // DISPATCH_METHOD|DISPATCH_PROPERTYGET, and DISPIDs learned on another wrapper all go by
      // name.
      if (resolved != resolved_.end() && args.empty() && flags == DISPATCH_PROPERTYGET) {
        value = object_->GetProperty(resolved->second);
      } else {
        const std::wstring* name = NameOf(id);
        // An id of the type that this object does not have.
        if (name == nullptr || !object_->GetIdOfName(WideToUtf8(*name))) {
          return DISP_E_MEMBERNOTFOUND;
        }
        value = object_->Invoke(WideToUtf8(*name), args);
      }
      // A caller may pass no result VARIANT; the value is then dropped.
      if (result != nullptr) {
        ToResult(value, *result);
      }
      return S_OK;
    } catch (const std::exception& e) {
      if (exception != nullptr) {
        *exception = EXCEPINFO{};
        // With codeOnlyErrors only wCode is set and scode stays zero, so the client must describe
        // the error from the code alone. Otherwise source, text and E_FAIL are filled in. Either
        // way DISP_E_EXCEPTION tells the caller to read the EXCEPINFO.
        if (faults.codeOnlyErrors) {
          exception->wCode = kRefusedCode;
        } else {
          exception->bstrSource = SysAllocString(L"Outlook stand-in");
          exception->bstrDescription = SysAllocString(Utf8ToWide(e.what()).c_str());
          exception->scode = E_FAIL;
        }
      }
      return DISP_E_EXCEPTION;
    }
  }

 private:
  AutomationObjectPtr object_;
  // Filled only by this wrapper's GetIDsOfNames and read by Invoke's direct path.
  std::unordered_map<DISPID, DispatchId> resolved_;
};

// Fills a VARIANT the caller owns and clears; Empty stays VT_EMPTY from VariantInit, and text
// becomes a newly allocated BSTR of exactly its length.
void ToResult(const Variant& value, VARIANT& out) {
  VariantInit(&out);
  switch (value.GetType()) {
    case Variant::Type::Empty:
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
    case Variant::Type::Object:
      // Objects are wrapped again on their way out.
      out.vt = VT_DISPATCH;
      // The new Dispatch's starting reference passes to the caller through the VARIANT. Each
      // returned object gets a fresh wrapper with an empty resolved_, so its property gets go by
      // name until it looks names up itself.
      out.pdispVal = new Dispatch(value.ToObject());
      break;
  }
}

class Factory : public RefCounted<IClassFactory> {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    return Query(iid, out, {IID_IUnknown, IID_IClassFactory});
  }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    *out = nullptr;
    // Aggregation is refused, since Dispatch does not delegate its IUnknown.
    if (outer != nullptr) {
      return CLASS_E_NOAGGREGATION;
    }
    try {
      // Each instance is built anew from the mailbox path, so each connection gets its own
      // Application.
      Result<AutomationObjectPtr> application = CreateMailboxApplication(mailbox);
      if (!application) {
        throw EOleException(application.text());
      }
      // Replaced for each instance, so ServedCalls reports only the Application created last.
      served = std::make_shared<CallCounter>();
      auto* dispatch = new Dispatch(CountCalls(std::move(application).value(), served));
      // QueryInterface adds the caller's reference and Release drops the creation one, leaving a
      // count of 1. For an IID it does not offer, the count falls to 0 and the Dispatch is
      // deleted.
      const HRESULT hr = dispatch->QueryInterface(iid, out);
      dispatch->Release();
      return hr;
    } catch (const std::exception& e) {
      // Why, for the caller's GetErrorInfo.
      ICreateErrorInfo* create = nullptr;
      // Sets the thread's error object, so a client calling GetErrorInfo gets the message and not
      // only E_FAIL.
      if (SUCCEEDED(CreateErrorInfo(&create))) {
        create->SetDescription(const_cast<LPOLESTR>(Utf8ToWide(e.what()).c_str()));
        IErrorInfo* info = nullptr;
        if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)))) {
          SetErrorInfo(0, info);
          info->Release();
        }
        create->Release();
      }
      return E_FAIL;
    }
  }
  // Accepted with no effect; the registration lasts as long as the DispatchOutlook.
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

// Creates the key under HKEY_CLASSES_ROOT if needed and sets its default value. The size counts
// the terminating null, as REG_SZ needs.
void SetRegistryText(const std::wstring& key, const std::wstring& text) {
  HKEY handle = nullptr;
  if (RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &handle,
                      nullptr) != ERROR_SUCCESS) {
    throw std::runtime_error("cannot write the registry key " + WideToUtf8(key));
  }
  RegSetValueExW(handle, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                 static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(handle);
}

}  // namespace

// Resets the globals, so a new registration starts with no faults and zero calls, before any
// instance can be created.
DispatchOutlook::DispatchOutlook(const std::string& mailboxPath, const std::wstring& localServer) {
  mailbox = mailboxPath;
  faults = DispatchFaults{};
  calls = 0;
  // The ProgID-to-CLSID link resolves "Outlook.Application"; LocalServer32 is added only when
  // other processes are to start the class.
  SetRegistryText(L"Outlook.Application\\CLSID", kClsidText);
  SetRegistryText(std::wstring(L"CLSID\\") + kClsidText, L"Outlook stand-in for the tests");
  if (!localServer.empty()) {
    SetRegistryText(std::wstring(L"CLSID\\") + kClsidText + L"\\LocalServer32", localServer);
  }
  // Served to this process only, unless other processes are to reach it: a class registered for
  // them goes through COM's service (rpcss), which Wine starts and stops as it sees fit, and a
  // registration that meets it starting may wait for a long time.
  auto* factory = new Factory;
  const DWORD context =
      localServer.empty() ? CLSCTX_INPROC_SERVER : CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER;
  // REGCLS_MULTIPLEUSE lets one class object serve every creation. COM takes its own reference, so
  // the creation reference is dropped right after.
  const HRESULT hr = CoRegisterClassObject(kClsid, factory, context, REGCLS_MULTIPLEUSE, &cookie_);
  factory->Release();
  if (FAILED(hr)) {
    throw std::runtime_error("CoRegisterClassObject failed");
  }
}

DispatchOutlook::~DispatchOutlook() {
  // Revoked before the keys are removed, so no new instance can be created over a half-removed
  // registration.
  CoRevokeClassObject(cookie_);
  RegDeleteTreeW(HKEY_CLASSES_ROOT, L"Outlook.Application");
  RegDeleteTreeW(HKEY_CLASSES_ROOT, (std::wstring(L"CLSID\\") + kClsidText).c_str());
}

void DispatchOutlook::SetFaults(const DispatchFaults& given) {
  // Resetting the count makes disconnectAfter count from here: {2, false} lets the next two
  // IDispatch calls through.
  faults = given;
  calls = 0;
}

std::uint64_t DispatchOutlook::Calls() const {
  return calls;
}

// Null until a first instance has been created.
std::shared_ptr<CallCounter> DispatchOutlook::ServedCalls() const {
  return served;
}

}  // namespace ravlen::test

#endif  // _WIN32
