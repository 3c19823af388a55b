// Without a runtime that answers, the form's movie still plays; nxr holds no objects.
trace(typeof nxr + " " + typeof nxr.Application + " " + typeof nxr.Forms);
