import java.sql.Connection;
import java.sql.DriverManager;
import java.sql.ResultSet;
import java.sql.ResultSetMetaData;
import java.sql.SQLException;
import java.sql.Statement;
import java.util.Locale;
import java.util.Properties;

/**
 * The Java side of the JDBC bridge (services/jdbc): static methods that open a
 * connection through DriverManager, run one query and hand its rows out as
 * texts.
 *
 * Each calling thread has its own open query, so bridges on several threads
 * do not share a result. The methods that prepare or connect answer 1 for
 * success and 0 for failure, keeping the driver's message for lastError();
 * a failure while rows are fetched throws, with the driver's message.
 */
public final class quarnel_jdbc {
    private quarnel_jdbc() {}

    /** The open query of one thread. */
    private static final class Query {
        Connection connection;
        Statement statement;
        ResultSet result;
        int columns;
    }

    private static final ThreadLocal<Query> query = new ThreadLocal<>();
    private static final ThreadLocal<String> lastError = ThreadLocal.withInitial(() -> "");

    // Rows asked of the driver at a time; drivers that buffer whole results
    // otherwise (PostgreSQL) then read through a cursor.
    private static final int FETCH_SIZE = 1000;

    /** The driver's message of this thread's last failed connect, table list or prepare. */
    public static String lastError() { return lastError.get(); }

    /** 1 when a connection to url can be opened. */
    public static int connect(String url, String user, String password) {
        try (Connection c = open(url, user, password)) {
            return c.isClosed() ? 0 : 1;
        } catch (SQLException | RuntimeException e) {
            return fail(e);
        }
    }

    /**
     * The names of the tables and views, each followed by ";"; those outside
     * the connection's current schema as "schema.table". The system's own
     * tables are left out. Empty on failure.
     */
    public static String getTables(String url, String user, String password) {
        StringBuilder names = new StringBuilder();
        try (Connection c = open(url, user, password);
             ResultSet r = c.getMetaData().getTables(null, null, "%", null)) {
            String current = c.getSchema();
            while (r.next()) {
                String type = text(r.getString("TABLE_TYPE")).toUpperCase(Locale.ROOT);
                String schema = text(r.getString("TABLE_SCHEM"));
                boolean data = type.contains("TABLE") || type.contains("VIEW");
                if (!data || type.contains("SYSTEM") || isSystemSchema(schema)) {
                    continue;
                }
                if (!schema.isEmpty() && !schema.equalsIgnoreCase(current)) {
                    names.append(schema).append('.');
                }
                names.append(r.getString("TABLE_NAME")).append(';');
            }
            return names.toString();
        } catch (SQLException | RuntimeException e) {
            fail(e);
            return "";
        }
    }

    /** Opens sql on a new connection to url; 1 when its rows can be fetched. */
    public static int prepareSql(String url, String user, String password, String sql) {
        finishFetch();
        Query q = new Query();
        try {
            q.connection = open(url, user, password);
            // PostgreSQL reads through a cursor only inside a transaction.
            q.connection.setAutoCommit(false);
            q.statement = q.connection.createStatement(
                ResultSet.TYPE_FORWARD_ONLY, ResultSet.CONCUR_READ_ONLY);
            q.statement.setFetchSize(FETCH_SIZE);
            if (!q.statement.execute(sql)) {
                throw new SQLException("The statement returns no result set");
            }
            q.result = q.statement.getResultSet();
            q.columns = q.result.getMetaData().getColumnCount();
            query.set(q);
            return 1;
        } catch (SQLException | RuntimeException e) {
            close(q);
            return fail(e);
        }
    }

    /** 1 when a next row of the open query is current, 0 at its end or without one. */
    public static int fetchData() throws SQLException {
        Query q = query.get();
        return q != null && q.result.next() ? 1 : 0;
    }

    /** The current row: one text per column, null for SQL NULL. */
    public static String[] getData() throws SQLException {
        Query q = open();
        String[] values = new String[q.columns];
        for (int i = 0; i < q.columns; i++) {
            values[i] = q.result.getString(i + 1);
        }
        return values;
    }

    public static int getFieldCount() throws SQLException { return open().columns; }

    /**
     * Eight texts per column: name, type name, length, precision, scale, class
     * name, nullable flag ("0" not nullable, "1" nullable, "2" unknown) and
     * the java.sql.Types code. Length, precision and scale are whole numbers,
     * "0" where the driver does not know them.
     */
    public static String[] getFieldMetaData() throws SQLException {
        Query q = open();
        ResultSetMetaData m = q.result.getMetaData();
        String[] meta = new String[8 * q.columns];
        for (int i = 0; i < q.columns; i++) {
            int column = i + 1;
            int at = 8 * i;
            meta[at] = m.getColumnLabel(column);
            meta[at + 1] = text(m.getColumnTypeName(column));
            meta[at + 2] = whole(() -> m.getColumnDisplaySize(column));
            meta[at + 3] = whole(() -> m.getPrecision(column));
            meta[at + 4] = whole(() -> m.getScale(column));
            meta[at + 5] = text(m.getColumnClassName(column));
            meta[at + 6] = Integer.toString(m.isNullable(column));
            meta[at + 7] = Integer.toString(m.getColumnType(column));
        }
        return meta;
    }

    /** Closes this thread's open query and its connection; nothing when none is open. */
    public static void finishFetch() {
        Query q = query.get();
        query.remove();
        close(q);
    }

    private static Connection open(String url, String user, String password) throws SQLException {
        Properties properties = new Properties();
        if (user != null && !user.isBlank()) {
            properties.setProperty("user", user);
            properties.setProperty("password", password == null ? "" : password);
        }
        return DriverManager.getConnection(url, properties);
    }

    private static Query open() throws SQLException {
        Query q = query.get();
        if (q == null) {
            throw new SQLException("No query is open");
        }
        return q;
    }

    private static boolean isSystemSchema(String schema) {
        String s = schema.toUpperCase(Locale.ROOT);
        return s.equals("INFORMATION_SCHEMA") || s.equals("PG_CATALOG") || s.equals("SYS");
    }

    private static int fail(Exception e) {
        String message = e.getMessage();
        lastError.set(message != null ? message : e.toString());
        return 0;
    }

    private static void close(Query q) {
        if (q == null) {
            return;
        }
        try {
            if (q.connection != null) {
                // Ends the read-only transaction the cursor needed.
                q.connection.rollback();
            }
        } catch (SQLException ignored) {
        }
        try {
            if (q.connection != null) {
                q.connection.close();
            }
        } catch (SQLException ignored) {
        }
    }

    private static String text(String s) { return s == null ? "" : s; }

    private interface IntQuery {
        int get() throws SQLException;
    }

    // Drivers that cannot tell a size throw or answer a negative number.
    private static String whole(IntQuery q) {
        try {
            return Integer.toString(Math.max(0, q.get()));
        } catch (SQLException | RuntimeException e) {
            return "0";
        }
    }
}
