/*
 * Each state change is stored before it is announced, so a backend that reads the form inside
 * SurfaceChanged sees the new value; a call that changes nothing announces nothing.
 */
#include "platform/forms/window/form.h"

#include "platform/forms/backend.h"

namespace zv::forms {

Form::Form(std::string name) : Surface(std::move(name)) {}

Form::~Form() {
  SetBackend(nullptr);
}

void Form::Announce(std::string_view property) {
  if (GetBackend() != nullptr) GetBackend()->SurfaceChanged(*this, property);
}

void Form::SetCaption(Text v) {
  if (caption_ == v) return;
  caption_ = std::move(v);
  Announce("Caption");
}

void Form::Show() {
  if (shown_) return;
  shown_ = true;
  Announce("Visible");
}

void Form::Hide() {
  if (!shown_) return;
  shown_ = false;
  Announce("Visible");
}

void Form::Unload() {
  // A form that is already hidden still runs on_unload.
  Hide();
  if (on_unload) on_unload();
}

}  // namespace zv::forms
