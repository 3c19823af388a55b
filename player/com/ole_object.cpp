// IOleObject, IObjectWithSite and the persistence interfaces: how a container sites the control,
// runs its verbs and hands it its parameters.
#include "control.h"

namespace nxr::player {

// Logs only whether a site came, then stores it; a null site clears the stored one.
STDMETHODIMP FlashControl::SetClientSite(IOleClientSite* site) {
  logCall("SetClientSite", site ? u"site" : u"null");
  site_.client = site;
  return S_OK;
}
// The out pointer gets its own reference, as COM out parameters require; with no site stored it
// receives null and the call still succeeds.
STDMETHODIMP FlashControl::GetClientSite(IOleClientSite** site) {
  if (!site) return E_POINTER;
  *site = site_.client.get();
  if (*site) (*site)->AddRef();
  return S_OK;
}
STDMETHODIMP FlashControl::SetHostNames(LPCOLESTR, LPCOLESTR) { return S_OK; }
// The save option is only logged and nothing is saved; the control leaves its active state first,
// then stops the movie.
STDMETHODIMP FlashControl::Close(DWORD saveOption) {
  logCall("Close", saveOption);
  deactivate();
  setPlaying(false);
  return S_OK;
}
STDMETHODIMP FlashControl::SetMoniker(DWORD, IMoniker*) { return E_NOTIMPL; }
STDMETHODIMP FlashControl::GetMoniker(DWORD, DWORD, IMoniker** moniker) {
  if (moniker) *moniker = nullptr;
  return E_NOTIMPL;
}
STDMETHODIMP FlashControl::InitFromData(IDataObject*, BOOL, DWORD) { return E_NOTIMPL; }
STDMETHODIMP FlashControl::GetClipboardData(DWORD, IDataObject** data) {
  if (data) *data = nullptr;
  return E_NOTIMPL;
}

// The primary, show and UI-activate verbs all ask for full UI activation, and in-place activation
// differs only in activate's first argument. Hide drops UI activation and hides the stage window
// only when one exists. Any other verb, negative ones included, gets OLEOBJ_S_INVALIDVERB, a
// success code, so the container goes on.
STDMETHODIMP FlashControl::DoVerb(LONG verb, LPMSG, IOleClientSite* site, LONG, HWND parent,
                                  LPCRECT position) {
  logCall("DoVerb", verb, position);
  switch (verb) {
    case OLEIVERB_PRIMARY:
    case OLEIVERB_SHOW:
    case OLEIVERB_UIACTIVATE:
      return activate(true, site, parent, position);
    case OLEIVERB_INPLACEACTIVATE:
      return activate(false, site, parent, position);
    case OLEIVERB_HIDE:
      UIDeactivate();
      if (stage_) ShowWindow(stage_.get(), SW_HIDE);
      return S_OK;
    default:
      return OLEOBJ_S_INVALIDVERB;
  }
}

STDMETHODIMP FlashControl::EnumVerbs(IEnumOLEVERB** verbs) {
  if (verbs) *verbs = nullptr;
  return E_NOTIMPL;
}
STDMETHODIMP FlashControl::Update() { return S_OK; }
STDMETHODIMP FlashControl::IsUpToDate() { return S_OK; }
STDMETHODIMP FlashControl::GetUserClassID(CLSID* clsid) { return GetClassID(clsid); }
// OLE_S_USEREG tells the container to take the type name from the registry; the out pointer is
// nulled first so it never holds garbage.
STDMETHODIMP FlashControl::GetUserType(DWORD, LPOLESTR* type) {
  if (type) *type = nullptr;
  return OLE_S_USEREG;
}
// Only the content aspect is kept; the size is stored as given, with no check of its values, and
// GetExtent hands it back unchanged.
STDMETHODIMP FlashControl::SetExtent(DWORD aspect, SIZEL* size) {
  if (!size) return E_POINTER;
  logCall("SetExtent", aspect, size->cx, size->cy);
  if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
  site_.extent = *size;
  return S_OK;
}
STDMETHODIMP FlashControl::GetExtent(DWORD aspect, SIZEL* size) {
  if (!size) return E_POINTER;
  if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
  *size = site_.extent;
  return S_OK;
}
STDMETHODIMP FlashControl::Advise(IAdviseSink*, DWORD* connection) {
  if (connection) *connection = 0;
  return OLE_E_ADVISENOTSUPPORTED;
}
STDMETHODIMP FlashControl::Unadvise(DWORD) { return OLE_E_ADVISENOTSUPPORTED; }
STDMETHODIMP FlashControl::EnumAdvise(IEnumSTATDATA** advise) {
  if (advise) *advise = nullptr;
  return OLE_E_ADVISENOTSUPPORTED;
}
// These flags ask the container to call SetClientSite before loading the control, to activate it
// as soon as it is visible, and to treat it as inside-out.
STDMETHODIMP FlashControl::GetMiscStatus(DWORD aspect, DWORD* status) {
  logCall("GetMiscStatus", aspect);
  if (!status) return E_POINTER;
  *status = OLEMISC_ACTIVATEWHENVISIBLE | OLEMISC_SETCLIENTSITEFIRST | OLEMISC_INSIDEOUT |
            OLEMISC_CANTLINKINSIDE | OLEMISC_RECOMPOSEONRESIZE;
  return S_OK;
}
STDMETHODIMP FlashControl::SetColorScheme(LOGPALETTE*) { return E_NOTIMPL; }

// ---------------------------------------------------------------------------------------------
// IObjectWithSite

STDMETHODIMP FlashControl::SetSite(IUnknown* site) {
  logCall("SetSite", site ? u"site" : u"null");
  site_.site = site;
  return S_OK;
}
// With no stored site the call fails with E_FAIL; otherwise the site's own QueryInterface decides,
// and *site is nulled first so a failed query leaves no stale pointer.
STDMETHODIMP FlashControl::GetSite(REFIID iid, void** site) {
  if (!site) return E_POINTER;
  *site = nullptr;
  return site_.site ? site_.site->QueryInterface(iid, site) : E_FAIL;
}

// ---------------------------------------------------------------------------------------------
// IPersist, IPersistStreamInit, IPersistPropertyBag: the control starts empty; a property bag
// may name the movie and the common parameters.

STDMETHODIMP FlashControl::GetClassID(CLSID* clsid) {
  if (!clsid) return E_POINTER;
  *clsid = kClsidShockwaveFlash;
  return S_OK;
}
// Always reported clean, so a container has no reason to call the Save methods, which are not
// implemented.
STDMETHODIMP FlashControl::IsDirty() { return S_FALSE; }
STDMETHODIMP FlashControl::Load(LPSTREAM) { return E_NOTIMPL; }
STDMETHODIMP FlashControl::Save(LPSTREAM, BOOL) { return E_NOTIMPL; }
STDMETHODIMP FlashControl::GetSizeMax(ULARGE_INTEGER*) { return E_NOTIMPL; }
STDMETHODIMP FlashControl::InitNew() {
  logCall("InitNew");
  return S_OK;
}
// Each named property is read as a string and passed to its put_ method in table order, so
// put_Movie runs with the other five already applied. A missing property, a failed read or a value
// of another type is skipped, the put methods' results are ignored, and the load as a whole
// succeeds.
STDMETHODIMP FlashControl::Load(IPropertyBag* bag, IErrorLog* log) {
  if (!bag) return E_POINTER;
  struct {
    const wchar_t* name;
    HRESULT (STDMETHODCALLTYPE FlashControl::*put)(BSTR);
  } const texts[] = {
      {L"WMode", &FlashControl::put_WMode}, {L"BGColor", &FlashControl::put_BGColor},
      {L"Base", &FlashControl::put_Base},   {L"FlashVars", &FlashControl::put_FlashVars},
      {L"Scale", &FlashControl::put_Scale}, {L"Movie", &FlashControl::put_Movie}};
  for (const auto& entry : texts) {
    ScopedVariant value;
    // Tells the bag which type to convert to; the bag may still hand back another, hence the vt
    // check below.
    value->vt = VT_BSTR;  // the type wanted
    value->bstrVal = nullptr;
    if (SUCCEEDED(bag->Read(entry.name, value.get(), log)) && value->vt == VT_BSTR) {
      (this->*entry.put)(value->bstrVal);
    }
  }
  return S_OK;
}
STDMETHODIMP FlashControl::Save(IPropertyBag*, BOOL, BOOL) { return E_NOTIMPL; }

}  // namespace nxr::player
