// Script-side text fields (TextField, TextFormat), keyboard focus (Selection) and the display
// objects' focus properties; installed on a player's engine by installTextField/installSelection.
#pragma once

#include "clip.h"
#include "edit_text.h"

namespace nxr::timeline {

class Player;

void installTextField(Player& player);
void installSelection(Player& player);
void installTextSnapshot(Player& player);
// Gives a newly placed edit text its state from its definition (null for createTextField).
void initTextField(Player& player, Clip* field, const EditTextDefinition* def);
// Writes a field's text into its bound variable, if it has one.
void writeBoundVariable(avm1::Activation& act, Clip* field);
// The field's box, after fitting it to its text when it sizes itself.
Rect textFieldBox(Clip* field);
// Sets the width or height of a field's box (twips, in the field's own units).
void resizeTextField(Clip* field, bool width, double size);
// Shows the current values of bound variables in the fields below `clip`.
void updateBoundFields(Player& player, Clip* clip, int depth = 0);
// Moves the keyboard focus (null clears it), sending onKillFocus/onSetFocus and Selection's
// onSetFocus; returns false when the object cannot take the focus (unless `force`: the Tab key
// moves it to any tab-enabled object).
bool setFocus(Player& player, avm1::Activation& act, Clip* target, bool force = false);
// Whether a clip can take the focus: text fields, buttons, and clips with focusEnabled or
// button handlers.
bool focusable(avm1::Activation& act, Clip* clip);

}  // namespace nxr::timeline
