#pragma once

// Closes the gateway's pooled connection once it has not been used for
// App().Db.idleCloseMs, so that a program left open all day holds no server
// connection while nobody works with it; the next statement opens a new one.
// Called after every successful use; needs the application's event loop.
void ArmIdleClose();
