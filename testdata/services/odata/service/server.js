// The test service listens on the loopback interface only.
const cds = require('@sap/cds')
cds.on('bootstrap', (app) => {
  const listen = app.listen.bind(app)
  app.listen = (port, ...rest) => listen(port, '127.0.0.1', ...rest)
})
  module.exports = cds.server
