// The main form's movie writes the project's embedded movie to the temporary folder and opens it
// as a second form. What it saw (the call's result, the new form object, its own form) goes into
// the environment variable NXR_E2E_CREATED, which the second form's movie reads.
#version 8
#size 320 240
#background 2080C0
var path = nxr.System.Paths.temp + "nxr_e2e_second.swf";
nxr.Application.Library.extractToFile("second.swf", path);
var made = nxr.Application.createForm("second", "standard", path, 420, 60, 200, 150);
var seen = made === true && nxr.Forms.second.id == "second" && nxr.Forms.thisForm.id == "main";
nxr.Application.setEnvVar("NXR_E2E_CREATED", seen ? "yes" : "no");
stop();
