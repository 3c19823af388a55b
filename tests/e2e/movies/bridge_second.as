// The movie of a form created by script: its bridge carries its own form id, so the runtime
// calls it "thisForm" under the name "second". Ends the run with 60 when that holds and the main
// form's movie saw the form made, else with 61 plus 1 (the main movie's view) and 2 (this one's).
#version 8
#size 200 150
#background C06020
var created = nxr.Application.getEnvVar("NXR_E2E_CREATED");
var own = nxr.Forms.thisForm.id;
nxr.Application.exitWithCode(60 + (created == "yes" ? 0 : 1) + (own == "second" ? 0 : 2));
stop();
