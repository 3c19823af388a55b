// The objects the bridge movie builds from the runtime's declarations, seen by the form's movie.
trace(typeof nxr);
trace(nxr.Application.path);
trace(nxr.Application.filename);
trace(nxr.System.screenWidth + "x" + nxr.System.screenHeight);
trace(nxr.System.isUsingEI);
trace(nxr.System.Paths.temp);
trace(nxr.System.Paths.commonAdminTools);
trace(typeof nxr.Browser + " " + typeof nxr.Forms + " " + typeof nxr.Extensions.Echo);
trace(typeof nxr.Dialogs.BrowseFile + " " + typeof nxr.Database.MySQL);
var names = [];
for (var k in nxr.Menu) names.push(k);
names.sort();
trace(names.join(","));
trace(nxr.Forms.main.id + " " + nxr.Forms.main.type);
trace(nxr.Forms.help.id + " " + nxr.Forms.help.type);
trace(nxr.Forms.thisForm == nxr.Forms.main);
