// Loaded before the test: refuses every connection and name look-up other
// than to 127.0.0.1, so that nothing leaves the machine.
'use strict';
const net = require('net');
const dns = require('dns');

const connect = net.Socket.prototype.connect;
net.Socket.prototype.connect = function (...args) {
  // connect(options), connect([options, callback]) (inside the library) or connect(port, host)
  const first = Array.isArray(args[0]) ? args[0][0] : args[0];
  const o = typeof first === 'object' && first !== null ? first : { host: args[1] };
  if (!o.path && !['127.0.0.1', 'localhost', undefined].includes(o.host)) {
    throw new Error(`test refuses to connect to ${o.host}`);
  }
  return connect.apply(this, args);
};
const lookup = dns.lookup;
dns.lookup = function (host, ...rest) {
  if (host !== '127.0.0.1' && host !== 'localhost') throw new Error(`test refuses to look up ${host}`);
  return lookup.call(this, host, ...rest);
};
