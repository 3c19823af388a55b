/*
 * Keeps the forms, the main form and the hidden owner window, and creates FormWindow objects from
 * project records or at a movie's request. Each new form takes the next index, joins owned_,
 * forms_ and the context's registry, and then builds its windows. destroyAll tears down only the
 * forms made here.
 */
#include "forms/form_list.h"

#include <algorithm>
#include <optional>

#include "bridge/module_registry.h"
#include "forms/form_layout.h"
#include "forms/form_window.h"
#include "support/files.h"

namespace nxr {

void FormList::addForm(FormInterface* form) {
  forms_.push_back(form);
  if (form->getIndex() == 0) mainForm_ = form;
}

// Before a main form exists, the hidden owner window is used if there is one.
HWND FormList::ownerForNextForm() const {
  return mainForm_ ? static_cast<HWND>(mainForm_->getWindow()) : ownerWindow_.get();
}

bool FormList::createProjectForms(const ProjectData& project, const std::u16string& workFolder) {
  HINSTANCE instance = context_.formInstance();
  if (!project.taskbarButtons) {
    // Never shown: it owns the main form, which then gets no taskbar button.
    ownerWindow_.reset(CreateWindowExW(WS_EX_TOOLWINDOW,
                                       reinterpret_cast<const wchar_t*>(kFormFrameClass), L"", 0,
                                       -128, -128, 64, 64, nullptr, nullptr, instance, nullptr));
  }
  for (const FormRecord& record : project.forms) {
    // The form joins owned_ before its windows are built, so destroyAll still destroys one that
    // fails.
    auto* form = new FormWindow(context_, takeFormIndex(), ownerForNextForm(), instance);
    owned_.push_back(form);
    addForm(form);
    context_.formRegistry().registerForm(form->getIndex(), form);
    if (!form->createFormWindow(instance, record, workFolder)) return false;
  }
  return true;
}

bool FormList::createForm(const std::u16string& name, const std::u16string& moviePath, int32_t x,
                          int32_t y, int32_t width, int32_t height, const std::u16string& styleName,
                          const std::u16string& workFolder) {
  ModuleRegistry& registry = context_.formRegistry();
  // The name check comes before an index is taken; later failures use up the index.
  if (registry.findFormByName(name)) return false;
  HINSTANCE instance = context_.formInstance();
  auto* form =
      new FormWindow(context_, takeFormIndex(),
                     mainForm_ ? static_cast<HWND>(mainForm_->getWindow()) : nullptr, instance);
  FormRecord record = runtimeFormRecord(name, x, y, width, height, styleName);
  const std::optional<std::vector<uint8_t>> movie = readWholeFile(moviePath);
  if (!movie) {
    form->destroy();
    return false;
  }
  record.setMovie(*movie);
  owned_.push_back(form);
  addForm(form);
  registry.registerForm(form->getIndex(), form);
  if (form->createFormWindow(instance, record, workFolder)) return true;
  // Each step above is undone, so the failed form stays in no list and no registry.
  registry.unregisterForm(form->getIndex());
  std::erase(forms_, static_cast<FormInterface*>(form));
  std::erase(owned_, form);
  if (mainForm_ == form) mainForm_ = nullptr;
  form->destroy();
  return false;
}

void FormList::destroyAll() {
  // The main form's frame takes the command thread and the plug-ins with it.
  for (FormWindow* form : owned_) form->destroy();
  owned_.clear();
  forms_.clear();
  mainForm_ = nullptr;
  ownerWindow_.reset();
}

}  // namespace nxr
