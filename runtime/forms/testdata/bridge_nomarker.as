// A bridge movie without the form-number marker: forms with older movies cannot use it.
#size 320 240
var formNumber = "none";
stop();
