// Starts arRPC's IPC server alone, as a Discord stand-in for the tests: no process scanning,
// no WebSocket bridge, no port opened. It listens on "discord-ipc-N" in $XDG_RUNTIME_DIR (the
// test points that at a temporary folder) and reports on stdout, one line each:
//   @@ready <socket path>
//   @@request <the SET_ACTIVITY request as received, JSON>
// arRPC's own log lines go to stdout too; the test reads only the lines above.
import { EventEmitter } from 'node:events';

import RPCServer from 'arrpc/src/server.js';
import IPCServer from 'arrpc/src/transports/ipc.js';

const report = (kind, text) => process.stdout.write(`@@${kind} ${text}\n`);

// arRPC's server class starts every transport in its constructor; take its message handling
// without that constructor and give it the IPC transport only.
const server = Object.create(RPCServer.prototype);
EventEmitter.call(server);
const handlers = {
  connection: socket => RPCServer.prototype.onConnection.call(server, socket),
  message: (socket, message) => RPCServer.prototype.onMessage.call(server, socket, message),
  close: socket => RPCServer.prototype.onClose.call(server, socket),
};

// Reported before arRPC rewrites the activity's timestamps for its bridge.
server.on('message', ({ cmd, args, nonce }) => {
  if (cmd === 'SET_ACTIVITY') report('request', JSON.stringify({ cmd, args, nonce }));
});

const ipc = await new IPCServer(handlers);
report('ready', ipc.server.address());

const stop = () => ipc.server.close(() => process.exit(0));
process.on('SIGTERM', stop);
process.on('SIGINT', stop);
