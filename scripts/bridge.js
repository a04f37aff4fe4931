((version) => {
  "use strict";

  // The build replaces the placeholder with the ERP origin; pages anywhere else, and every
  // sub-frame (even one on the ERP origin), get nothing.
  const erpOrigin = "@QUORIN_ERP_ORIGIN@";
  const savedLoginPaths = ["/login", "/change-password"];

  if (window.top !== window || location.origin !== erpOrigin) {
    return;
  }

  Object.defineProperty(window, "__QUORIN_DESKTOP_VERSION__", {
    value: version,
    writable: false,
    enumerable: false,
    configurable: false,
  });

  // Looked up at every call: the shell may install or replace its call function after this
  // script has run. Rest arguments keep `list` a one-argument call.
  const forward = (command, ...args) => window.__QUORIN_IPC__.invoke(command, ...args);

  const savedLogins = Object.freeze({
    list: () => forward("saved_logins"),
    read: (email) => forward("saved_login_read", { email }),
    write: (email, password) => forward("saved_login_write", { email, password }),
    remove: (email) => forward("saved_login_remove", { email }),
  });

  // Read on every access so that in-page route changes show or hide the API at once.
  Object.defineProperty(window, "__QUORIN_SAVED_LOGINS__", {
    get: () => (savedLoginPaths.includes(location.pathname) ? savedLogins : undefined),
    enumerable: false,
    configurable: false,
  });

  // Spread first, fixed key last: the page cannot supply its own userAgent or action.
  const whatsapp = Object.freeze({
    bind: (ticket) => forward("whatsapp_bind", { ticket }),
    layout: (options) => forward("whatsapp_view", { ...options, userAgent: navigator.userAgent }),
    assist: (action, data) => forward("whatsapp_assist", { ...data, action }),
  });

  Object.defineProperty(window, "__QUORIN_WHATSAPP_NATIVE__", {
    value: whatsapp,
    writable: false,
    enumerable: false,
    configurable: false,
  });
})
