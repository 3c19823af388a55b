// Stands in for the bridge movie in the form tests: it carries the form-number marker, which the
// form overwrites with its index, and keeps the number where a test can read it.
#size 320 240
#background 204060
var formNumber = "!}id}!";
stop();
